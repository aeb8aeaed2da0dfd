// ZyCalc: the constants and variables, evaluation with error positions, and the functions of
// the expression grammar.
#include "zycalc.h"

#include "zycalcparser.h"
#include "zyerror.h"
#include "zymath.h"

#include <cctype>
#include <cmath>
#include <cstdint>

ZyCalc* ZyCalc::sInstance = nullptr;

ZyCalc* ZyCalc::getInstance()
{
    if (!sInstance)
    {
        sInstance = new ZyCalc();
    }
    return sInstance;
}

void ZyCalc::cleanUp()
{
    delete sInstance;
    sInstance = nullptr;
}

ZyCalc::ZyCalc()
{
    mConstants["PI"] = F_PI;
    mConstants["TWO_PI"] = F_TWO_PI;
    mConstants["PI_BY_TWO"] = F_PI_BY_TWO;
    mConstants["SQRT_TWO_PI"] = F_SQRT_TWO_PI;
    mConstants["SQRT2"] = F_SQRT2;
    mConstants["SQRT3"] = F_SQRT3;
    mConstants["DEG_TO_RAD"] = DEG_TO_RAD;
    mConstants["RAD_TO_DEG"] = RAD_TO_DEG;
    mConstants["GRAVITY"] = GRAVITY;
}

void ZyCalc::setVar(const std::string& name, float value)
{
    mVariables[name] = value;
}

void ZyCalc::clearVar(const std::string& name)
{
    mVariables.erase(name);
}

void ZyCalc::clearAllVariables()
{
    mVariables.clear();
}

bool ZyCalc::evalString(const std::string& expression, float& result)
{
    std::string upper = expression;
    for (char& c : upper)
    {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    mLastErrorPos = 0;
    const char* begin = upper.c_str();
    ZyCalcParser calc(result, &mConstants, &mVariables);
    zycalc::classic::parse_info<const char*> info;
    try
    {
        info = zycalc::classic::parse(begin, calc, zycalc::classic::space_p);
    }
    catch (const zycalc::parse_error_t& e)
    {
        mLastErrorPos = static_cast<std::size_t>(e.where - begin);
        ZY_INFOS() << "Calc parser exception: " << e.descriptor << " at " << mLastErrorPos
                   << " in expression: " << expression << ZY_ENDL;
        return false;
    }
    ZY_DEBUGS() << "Math expression: " << expression << " = " << result << ZY_ENDL;
    if (info.full)
    {
        return true;
    }
    mLastErrorPos = static_cast<std::size_t>(info.stop - begin);
    ZY_INFOS() << "Unhandled syntax error at " << mLastErrorPos << " in expression: " << expression << ZY_ENDL;
    return false;
}

float zycalc::calcPow(float base, float exponent)
{
    return std::pow(base, exponent);
}

float zycalc::calcFmod(float a, float b)
{
    return std::fmod(a, b);
}

float ZyCalcParser::_sin(float a) const
{
    return std::sin(DEG_TO_RAD * a);
}

float ZyCalcParser::_cos(float a) const
{
    return std::cos(DEG_TO_RAD * a);
}

float ZyCalcParser::_tan(float a) const
{
    return std::tan(DEG_TO_RAD * a);
}

float ZyCalcParser::_asin(float a) const
{
    return std::asin(a) * RAD_TO_DEG;
}

float ZyCalcParser::_acos(float a) const
{
    return std::acos(a) * RAD_TO_DEG;
}

float ZyCalcParser::_atan(float a) const
{
    return std::atan(a) * RAD_TO_DEG;
}

float ZyCalcParser::_sqrt(float a) const
{
    return std::sqrt(a);
}

float ZyCalcParser::_log(float a) const
{
    return std::log(a);
}

float ZyCalcParser::_exp(float a) const
{
    return std::exp(a);
}

float ZyCalcParser::_fabs(float a) const
{
    return std::fabs(a);
}

namespace
{
/// Rounds through a 32-bit integer as the fields expect; values beyond its range or NaN give
/// NaN (refused as a domain error) instead of an undefined conversion.
float throughInt(float rounded)
{
    if (!(rounded >= -2147483648.f && rounded < 2147483648.f))
    {
        return std::nanf("");
    }
    return static_cast<float>(static_cast<std::int32_t>(rounded));
}
} // namespace

float ZyCalcParser::_floor(float a) const
{
    return throughInt(std::floor(a));
}

float ZyCalcParser::_ceil(float a) const
{
    return throughInt(std::ceil(a));
}

float ZyCalcParser::_atan2(float y, float x) const
{
    return std::atan2(y, x);
}

float ZyCalcParser::_min(float a, float b) const
{
    return a < b ? a : b;
}

float ZyCalcParser::_max(float a, float b) const
{
    return a > b ? a : b;
}

float ZyCalcParser::lookup(const char* first, const char* last) const
{
    const std::string name(first, last);
    if (!mConstants)
    {
        zycalc::classic::throw_(last, std::string("Missing constants table"));
    }
    auto it = mConstants->find(name);
    if (it != mConstants->end())
    {
        return it->second;
    }
    if (mVariables)
    {
        it = mVariables->find(name);
        if (it != mVariables->end())
        {
            return it->second;
        }
    }
    zycalc::classic::throw_(last, std::string("Unknown symbol ") + name);
    return 0.f;
}
