// Name-value pairs: parsing, printing and the keyword tables.
#include "zynamevalue.h"

#include "zyerror.h"
#include "zyformat.h"
#include "zystringtable.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

ZyStringTable gNVNameTable(256);

const char NameValueTypeStrings[NVT_EOF + 1][8] = {"NULL", "STRING", "F32", "S32", "VEC3",
                                                   "U32",  "CAMERA", "ASSET", "U64", ""};
const char NameValueClassStrings[NVC_EOF][16] = {"NULL", "R", "RW"};
const char NameValueSendtoStrings[NVS_EOF][18] = {"NULL", "S", "DS", "SV", "DSV"};

namespace {

// Words and the value are read up to this many characters.
constexpr std::size_t MAX_WORD = 2047;

bool isWhite(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

const char* skipWhite(const char* p)
{
    while (*p && isWhite(*p))
        ++p;
    return p;
}

// Reads one word (at most MAX_WORD characters) and moves past it.
std::string readWord(const char*& p)
{
    const char* start = p;
    while (*p && !isWhite(*p))
        ++p;
    return std::string(start, std::size_t(std::min<std::ptrdiff_t>(p - start, MAX_WORD)));
}

// The decimal integer at the start of the text (0 without one), held in 64 bits so that no
// text can overflow the conversion.
long long leadingInteger(const char* text)
{
    return std::strtoll(text, nullptr, 10);
}

} // namespace

ZyNameValue::ZyNameValue(const char* data)
{
    const char* p = skipWhite(data ? data : "");
    const std::string name = readWord(p);
    p = skipWhite(p);
    const std::string type = readWord(p);
    p = skipWhite(p);

    std::string nvclass = "READ_WRITE";
    if (*p == 'R')
    {
        nvclass = readWord(p);
        p = skipWhite(p);
    }
    std::string sendto = "SIM";
    if (*p == 'S' || (p[0] == 'D' && p[1] == 'S'))
    {
        sendto = readWord(p);
        p = skipWhite(p);
    }
    const std::string value(p, std::min(std::strlen(p), MAX_WORD));
    init(name.c_str(), value.c_str(), type.c_str(), nvclass.c_str(), sendto.c_str());
}

ZyNameValue::~ZyNameValue()
{
    if (mNVNameTable && mName)
        mNVNameTable->removeString(mName);
}

void ZyNameValue::init(const char* name, const char* data, const char* type, const char* nvclass,
                       const char* nvsendto)
{
    mNVNameTable = &gNVNameTable;
    name = name ? name : "";
    data = data ? data : "";
    type = type ? type : "";
    nvclass = nvclass ? nvclass : "";
    nvsendto = nvsendto ? nvsendto : "";
    if (mName)
        mNVNameTable->removeString(mName);
    mName = mNVNameTable->addString(name);
    mStringType = mNVNameTable->addString(type);
    mValue = std::monostate();

    if (!std::strcmp(type, "STRING"))
    {
        mType = NVT_STRING;
        mValue = std::string(data);
    }
    else if (!std::strcmp(type, "F32"))
    {
        mType = NVT_F32;
        float value = 0.f;
        if (std::sscanf(data, "%f", &value) != 1)
            value = 0.f;
        mValue = value;
    }
    else if (!std::strcmp(type, "S32"))
    {
        mType = NVT_S32;
        const long long value = leadingInteger(data);
        mValue = std::int32_t(std::max<long long>(std::min<long long>(value, std::numeric_limits<std::int32_t>::max()),
                                                  std::numeric_limits<std::int32_t>::min()));
    }
    else if (!std::strcmp(type, "U64"))
    {
        mType = NVT_U64;
        mValue = std::uint64_t(str_to_U64(data));
    }
    else if (!std::strcmp(type, "VEC3"))
    {
        mType = NVT_VEC3;
        std::array<float, 3> v = {0.f, 0.f, 0.f};
        if (std::strchr(data, '<'))
            std::sscanf(data, "<%f, %f, %f>", &v[0], &v[1], &v[2]);
        else
            std::sscanf(data, "%f, %f, %f", &v[0], &v[1], &v[2]);
        if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]))
            v = {0.f, 0.f, 0.f};
        mValue = v;
    }
    else if (!std::strcmp(type, "U32"))
    {
        mType = NVT_U32;
        mValue = std::uint32_t(leadingInteger(data));
    }
    else if (!std::strcmp(type, "ASSET"))
    {
        mType = NVT_ASSET;
        mValue = std::string(data);
    }
    else
    {
        ZY_WARNS() << "Unknown name value type string " << type << " for " << name << ZY_ENDL;
        mType = NVT_NULL;
    }

    if (!std::strcmp(nvclass, "R") || !std::strcmp(nvclass, "READ_ONLY"))
    {
        mClass = NVC_READ_ONLY;
        mStringClass = mNVNameTable->addString("R");
    }
    else if (!std::strcmp(nvclass, "RW") || !std::strcmp(nvclass, "READ_WRITE"))
    {
        mClass = NVC_READ_WRITE;
        mStringClass = mNVNameTable->addString("RW");
    }
    else
    {
        mClass = NVC_NULL;
        mStringClass = mNVNameTable->addString(nvclass);
    }

    struct SendtoWord
    {
        const char* shortWord;
        const char* longWord;
        ENameValueSendto code;
    };
    static const SendtoWord sendtos[] = {{"S", "SIM", NVS_SIM},
                                         {"DS", "SIM_SPACE", NVS_DATA_SIM},
                                         {"SV", "SIM_VIEWER", NVS_SIM_VIEWER},
                                         {"DSV", "SIM_SPACE_VIEWER", NVS_DATA_SIM_VIEWER}};
    mSendto = NVS_NULL;
    for (const SendtoWord& word : sendtos)
    {
        if (!std::strcmp(nvsendto, word.shortWord) || !std::strcmp(nvsendto, word.longWord))
        {
            mSendto = word.code;
            mStringSendto = mNVNameTable->addString(word.shortWord);
            break;
        }
    }
    if (mSendto == NVS_NULL)
    {
        ZY_WARNS() << "ZyNameValue::init() - unknown sendto field " << nvsendto << " for NV " << name << ZY_ENDL;
        mStringSendto = mNVNameTable->addString("S");
    }
}

const char* ZyNameValue::getString() const
{
    if (mType == NVT_STRING)
        return std::get<std::string>(mValue).c_str();
    ZY_WARNS() << mName << " not a string!" << ZY_ENDL;
    return nullptr;
}

std::string ZyNameValue::printNameValue() const
{
    return zyformat("%s %s %s %s ", mName, mStringType, mStringClass, mStringSendto) + printData();
}

std::string ZyNameValue::printData() const
{
    switch (mType)
    {
    case NVT_STRING:
    case NVT_ASSET:
        return std::get<std::string>(mValue);
    case NVT_F32:
        return zyformat("%f", double(std::get<float>(mValue)));
    case NVT_S32:
        return zyformat("%d", std::get<std::int32_t>(mValue));
    case NVT_VEC3:
    {
        const auto& v = std::get<std::array<float, 3>>(mValue);
        return zyformat("%f, %f, %f", double(v[0]), double(v[1]), double(v[2]));
    }
    case NVT_U32:
        return zyformat("%u", std::get<std::uint32_t>(mValue));
    case NVT_U64:
        return U64_to_str(std::get<std::uint64_t>(mValue));
    default:
        ZY_WARNS() << "Trying to print unknown NameValue type " << mStringType << ZY_ENDL;
        return std::string();
    }
}
