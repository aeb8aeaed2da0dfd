// ZyCalc: the calculator behind numeric input fields. It evaluates arithmetic expressions with
// constants, functions and named variables (the editing panels publish the selection's values),
// in single precision. One instance per process; main thread only.
#pragma once

#include <cstddef>
#include <map>
#include <string>

class ZyCalc
{
public:
    typedef std::map<std::string, float> calc_map_t;

    // Variable names the editing panels publish.
    static constexpr const char* X_POS = "PX";
    static constexpr const char* Y_POS = "PY";
    static constexpr const char* Z_POS = "PZ";
    static constexpr const char* X_SCALE = "SX";
    static constexpr const char* Y_SCALE = "SY";
    static constexpr const char* Z_SCALE = "SZ";
    static constexpr const char* X_ROT = "RX";
    static constexpr const char* Y_ROT = "RY";
    static constexpr const char* Z_ROT = "RZ";
    static constexpr const char* HOLLOW = "HLW";
    static constexpr const char* CUT_BEGIN = "CB";
    static constexpr const char* CUT_END = "CE";
    static constexpr const char* PATH_BEGIN = "PB";
    static constexpr const char* PATH_END = "PE";
    static constexpr const char* TWIST_BEGIN = "TB";
    static constexpr const char* TWIST_END = "TE";
    static constexpr const char* X_SHEAR = "SHX";
    static constexpr const char* Y_SHEAR = "SHY";
    static constexpr const char* X_TAPER = "TPX";
    static constexpr const char* Y_TAPER = "TPY";
    static constexpr const char* RADIUS_OFFSET = "ROF";
    static constexpr const char* REVOLUTIONS = "REV";
    static constexpr const char* SKEW = "SKW";
    static constexpr const char* X_HOLE = "HLX";
    static constexpr const char* Y_HOLE = "HLY";
    static constexpr const char* TEX_U_SCALE = "TSU";
    static constexpr const char* TEX_V_SCALE = "TSV";
    static constexpr const char* TEX_U_OFFSET = "TOU";
    static constexpr const char* TEX_V_OFFSET = "TOV";
    static constexpr const char* TEX_ROTATION = "TROT";
    static constexpr const char* TEX_TRANSPARENCY = "TRNS";
    static constexpr const char* TEX_GLOW = "GLOW";

    /// The process's calculator, made on first use.
    static ZyCalc* getInstance();
    /// Deletes the calculator; a later getInstance makes a fresh one.
    static void cleanUp();

    void setVar(const std::string& name, float value);
    void clearVar(const std::string& name);
    /// Removes the variables; the constants stay.
    void clearAllVariables();

    /// Evaluates the expression (names in any case: it is upper-cased first). On failure the
    /// error position is set and result may hold the value of a complete leading expression.
    [[nodiscard]] bool evalString(const std::string& expression, float& result);
    /// Character index of the last failure; 0 after a success.
    std::size_t getLastErrorPos() const { return mLastErrorPos; }

    const calc_map_t& getConstants() const { return mConstants; }
    const calc_map_t& getVariables() const { return mVariables; }

private:
    ZyCalc();

    std::size_t mLastErrorPos = 0;
    calc_map_t mConstants;
    calc_map_t mVariables;

    static ZyCalc* sInstance;
};
