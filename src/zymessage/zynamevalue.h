// Name-value pairs: small typed properties the simulator attaches to objects, sent as text one
// pair a line ("name type [class] [sendto] value"). Names are interned in one process-wide
// table, so pairs are compared and keyed by name pointer.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>

class ZyStringTable;

/// The table every pair interns its texts in.
extern ZyStringTable gNVNameTable;

enum ENameValueType
{
    NVT_NULL,
    NVT_STRING,
    NVT_F32,
    NVT_S32,
    NVT_VEC3,
    NVT_U32,
    NVT_CAMERA, // listed, but never accepted by parsing
    NVT_ASSET,
    NVT_U64,
    NVT_EOF
};

enum ENameValueClass
{
    NVC_NULL,
    NVC_READ_ONLY,
    NVC_READ_WRITE,
    NVC_EOF
};

enum ENameValueSendto
{
    NVS_NULL,
    NVS_SIM,
    NVS_DATA_SIM,
    NVS_SIM_VIEWER,
    NVS_DATA_SIM_VIEWER,
    NVS_EOF
};

extern const char NameValueTypeStrings[NVT_EOF + 1][8];
extern const char NameValueClassStrings[NVC_EOF][16];
extern const char NameValueSendtoStrings[NVS_EOF][18];

class ZyNameValue
{
public:
    /// Parses one line of the text form.
    explicit ZyNameValue(const char* data);
    ~ZyNameValue();
    ZyNameValue(const ZyNameValue&) = delete;
    ZyNameValue& operator=(const ZyNameValue&) = delete;

    void init(const char* name, const char* data, const char* type, const char* nvclass, const char* nvsendto);

    /// The string of a STRING pair; null (with a warning) for any other type.
    const char* getString() const;
    /// The pair in text form, all four words written.
    std::string printNameValue() const;
    /// The value as text.
    std::string printData() const;

    const char* mName = nullptr;
    const char* mStringType = nullptr;
    ENameValueType mType = NVT_NULL;
    const char* mStringClass = nullptr;
    ENameValueClass mClass = NVC_NULL;
    const char* mStringSendto = nullptr;
    ENameValueSendto mSendto = NVS_NULL;

    /// The value: none, a string (STRING, ASSET), F32, S32, U32, U64 or three F32 (VEC3).
    typedef std::variant<std::monostate, std::string, float, std::int32_t, std::uint32_t, std::uint64_t,
                         std::array<float, 3>>
        value_t;
    value_t mValue;

private:
    ZyStringTable* mNVNameTable = nullptr;
};
