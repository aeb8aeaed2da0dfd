// ZyColor4: conversions, the named-colour table, HSL and the parsers of colour texts.
#include "zycolor4.h"

#include "zycolor3.h"
#include "zyerror.h"
#include "zymath.h"
#include "zysd.h"
#include "zystring.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <map>
#include <ostream>
#include <vector>

const ZyColor4 ZyColor4::transparent(0.f, 0.f, 0.f, 0.f);
const ZyColor4 ZyColor4::red(1.f, 0.f, 0.f, 1.f);
const ZyColor4 ZyColor4::red1(1.f, 0.f, 0.f, 1.f);
const ZyColor4 ZyColor4::red2(0.6f, 0.f, 0.f, 1.f);
const ZyColor4 ZyColor4::red3(1.f, 0.2f, 0.2f, 1.f);
const ZyColor4 ZyColor4::red4(0.5f, 0.1f, 0.1f, 1.f);
const ZyColor4 ZyColor4::red5(0.8f, 0.1f, 0.f, 1.f);
const ZyColor4 ZyColor4::green(0.f, 1.f, 0.f, 1.f);
const ZyColor4 ZyColor4::green1(0.f, 1.f, 0.f, 1.f);
const ZyColor4 ZyColor4::green2(0.f, 0.6f, 0.f, 1.f);
const ZyColor4 ZyColor4::green3(0.f, 0.4f, 0.f, 1.f);
const ZyColor4 ZyColor4::green4(0.f, 1.f, 0.4f, 1.f);
const ZyColor4 ZyColor4::green5(0.2f, 0.6f, 0.4f, 1.f);
const ZyColor4 ZyColor4::green6(0.4f, 0.6f, 0.2f, 1.f);
const ZyColor4 ZyColor4::blue(0.f, 0.f, 1.f, 1.f);
const ZyColor4 ZyColor4::blue1(0.f, 0.f, 1.f, 1.f);
const ZyColor4 ZyColor4::blue2(0.f, 0.4f, 1.f, 1.f);
const ZyColor4 ZyColor4::blue3(0.2f, 0.2f, 0.8f, 1.f);
const ZyColor4 ZyColor4::blue4(0.f, 0.f, 0.6f, 1.f);
const ZyColor4 ZyColor4::blue5(0.4f, 0.2f, 1.f, 1.f);
const ZyColor4 ZyColor4::blue6(0.4f, 0.5f, 1.f, 1.f);
const ZyColor4 ZyColor4::black(0.f, 0.f, 0.f, 1.f);
const ZyColor4 ZyColor4::white(1.f, 1.f, 1.f, 1.f);
const ZyColor4 ZyColor4::yellow(1.f, 1.f, 0.f, 1.f);
const ZyColor4 ZyColor4::yellow1(1.f, 1.f, 0.f, 1.f);
const ZyColor4 ZyColor4::yellow2(0.6f, 0.6f, 0.f, 1.f);
const ZyColor4 ZyColor4::yellow3(0.8f, 1.f, 0.2f, 1.f);
const ZyColor4 ZyColor4::yellow4(1.f, 1.f, 0.4f, 1.f);
const ZyColor4 ZyColor4::yellow5(0.6f, 0.4f, 0.2f, 1.f);
const ZyColor4 ZyColor4::yellow6(1.f, 0.8f, 0.4f, 1.f);
const ZyColor4 ZyColor4::magenta(1.f, 0.f, 1.f, 1.f);
const ZyColor4 ZyColor4::magenta1(1.f, 0.f, 1.f, 1.f);
const ZyColor4 ZyColor4::magenta2(0.6f, 0.2f, 0.4f, 1.f);
const ZyColor4 ZyColor4::magenta3(1.f, 0.4f, 0.6f, 1.f);
const ZyColor4 ZyColor4::magenta4(1.f, 0.2f, 0.8f, 1.f);
const ZyColor4 ZyColor4::purple(0.6f, 0.2f, 0.8f, 1.f);
const ZyColor4 ZyColor4::purple1(0.6f, 0.2f, 0.8f, 1.f);
const ZyColor4 ZyColor4::purple2(0.8f, 0.2f, 1.f, 1.f);
const ZyColor4 ZyColor4::purple3(0.6f, 0.f, 1.f, 1.f);
const ZyColor4 ZyColor4::purple4(0.4f, 0.f, 0.8f, 1.f);
const ZyColor4 ZyColor4::purple5(0.6f, 0.f, 0.8f, 1.f);
const ZyColor4 ZyColor4::purple6(0.8f, 0.f, 0.6f, 1.f);
const ZyColor4 ZyColor4::pink(1.f, 0.5f, 0.8f, 1.f);
const ZyColor4 ZyColor4::pink1(1.f, 0.5f, 0.8f, 1.f);
const ZyColor4 ZyColor4::pink2(1.f, 0.8f, 0.9f, 1.f);
const ZyColor4 ZyColor4::cyan(0.f, 1.f, 1.f, 1.f);
const ZyColor4 ZyColor4::cyan1(0.f, 1.f, 1.f, 1.f);
const ZyColor4 ZyColor4::cyan2(0.4f, 0.8f, 0.8f, 1.f);
const ZyColor4 ZyColor4::cyan3(0.f, 1.f, 0.6f, 1.f);
const ZyColor4 ZyColor4::cyan4(0.6f, 1.f, 1.f, 1.f);
const ZyColor4 ZyColor4::cyan5(0.2f, 0.6f, 1.f, 1.f);
const ZyColor4 ZyColor4::cyan6(0.2f, 0.6f, 0.6f, 1.f);
const ZyColor4 ZyColor4::smoke(0.5f, 0.5f, 0.5f, 0.5f);
const ZyColor4 ZyColor4::grey(0.5f, 0.5f, 0.5f, 1.f);
const ZyColor4 ZyColor4::grey1(0.8f, 0.8f, 0.8f, 1.f);
const ZyColor4 ZyColor4::grey2(0.6f, 0.6f, 0.6f, 1.f);
const ZyColor4 ZyColor4::grey3(0.4f, 0.4f, 0.4f, 1.f);
const ZyColor4 ZyColor4::grey4(0.3f, 0.3f, 0.3f, 1.f);
const ZyColor4 ZyColor4::orange(1.f, 0.5f, 0.f, 1.f);
const ZyColor4 ZyColor4::orange1(1.f, 0.8f, 0.f, 1.f);
const ZyColor4 ZyColor4::orange2(1.f, 0.6f, 0.f, 1.f);
const ZyColor4 ZyColor4::orange3(1.f, 0.4f, 0.2f, 1.f);
const ZyColor4 ZyColor4::orange4(0.8f, 0.4f, 0.f, 1.f);
const ZyColor4 ZyColor4::orange5(0.9f, 0.5f, 0.f, 1.f);
const ZyColor4 ZyColor4::orange6(1.f, 0.8f, 0.2f, 1.f);

namespace
{
const ZyColor4* namedColor(const std::string& name)
{
    static const std::map<std::string, const ZyColor4*> table = {
        {"red", &ZyColor4::red},
        {"red1", &ZyColor4::red1},
        {"red2", &ZyColor4::red2},
        {"red3", &ZyColor4::red3},
        {"red4", &ZyColor4::red4},
        {"red5", &ZyColor4::red5},
        {"green", &ZyColor4::green},
        {"green1", &ZyColor4::green1},
        {"green2", &ZyColor4::green2},
        {"green3", &ZyColor4::green3},
        {"green4", &ZyColor4::green4},
        {"green5", &ZyColor4::green5},
        {"green6", &ZyColor4::green6},
        {"blue", &ZyColor4::blue},
        {"blue1", &ZyColor4::blue1},
        {"blue2", &ZyColor4::blue2},
        {"blue3", &ZyColor4::blue3},
        {"blue4", &ZyColor4::blue4},
        {"blue5", &ZyColor4::blue5},
        {"blue6", &ZyColor4::blue6},
        {"black", &ZyColor4::black},
        {"white", &ZyColor4::white},
        {"yellow", &ZyColor4::yellow},
        {"yellow1", &ZyColor4::yellow1},
        {"yellow2", &ZyColor4::yellow2},
        {"yellow3", &ZyColor4::yellow3},
        {"yellow4", &ZyColor4::yellow4},
        {"yellow5", &ZyColor4::yellow5},
        {"yellow6", &ZyColor4::yellow6},
        {"magenta", &ZyColor4::magenta},
        {"magenta1", &ZyColor4::magenta1},
        {"magenta2", &ZyColor4::magenta2},
        {"magenta3", &ZyColor4::magenta3},
        {"magenta4", &ZyColor4::magenta4},
        {"purple", &ZyColor4::purple},
        {"purple1", &ZyColor4::purple1},
        {"purple2", &ZyColor4::purple2},
        {"purple3", &ZyColor4::purple3},
        {"purple4", &ZyColor4::purple4},
        {"purple5", &ZyColor4::purple5},
        {"purple6", &ZyColor4::purple6},
        {"pink", &ZyColor4::pink},
        {"pink1", &ZyColor4::pink1},
        {"pink2", &ZyColor4::pink2},
        {"cyan", &ZyColor4::cyan},
        {"cyan1", &ZyColor4::cyan1},
        {"cyan2", &ZyColor4::cyan2},
        {"cyan3", &ZyColor4::cyan3},
        {"cyan4", &ZyColor4::cyan4},
        {"cyan5", &ZyColor4::cyan5},
        {"cyan6", &ZyColor4::cyan6},
        {"smoke", &ZyColor4::smoke},
        {"grey", &ZyColor4::grey},
        {"grey1", &ZyColor4::grey1},
        {"grey2", &ZyColor4::grey2},
        {"grey3", &ZyColor4::grey3},
        {"grey4", &ZyColor4::grey4},
        {"orange", &ZyColor4::orange},
        {"orange1", &ZyColor4::orange1},
        {"orange2", &ZyColor4::orange2},
        {"orange3", &ZyColor4::orange3},
        {"orange4", &ZyColor4::orange4},
        {"orange5", &ZyColor4::orange5},
        {"orange6", &ZyColor4::orange6},
        {"clear", &ZyColor4::transparent},
    };
    const auto it = table.find(name);
    return it == table.end() ? nullptr : it->second;
}

std::uint8_t toByte(float c)
{
    const float v = std::floor(255.f * c + 0.5f);
    if (!(v > 0.f))
    {
        return 0; // also NaN
    }
    return v >= 255.f ? 255 : static_cast<std::uint8_t>(v);
}
} // namespace

ZyColor4::ZyColor4(const ZyColor3& c, float alpha) : mV{c.mV[0], c.mV[1], c.mV[2], alpha} {}

ZyColor4& ZyColor4::operator=(const ZyColor3& c)
{
    set(c.mV[0], c.mV[1], c.mV[2], 1.f);
    return *this;
}

ZyColor4::operator ZyColor4U() const
{
    return ZyColor4U(toByte(mV[0]), toByte(mV[1]), toByte(mV[2]), toByte(mV[3]));
}

void ZyColor4::setVec(const ZyColor4U& c)
{
    for (int i = 0; i < 4; ++i)
    {
        mV[i] = static_cast<float>(c.mV[i]) * OO_255;
    }
}

void ZyColor4::setVec(const ZyColor3& c)
{
    mV[0] = c.mV[0];
    mV[1] = c.mV[1];
    mV[2] = c.mV[2];
}

void ZyColor4::setValue(const ZySD& value)
{
    for (int i = 0; i < 4; ++i)
    {
        mV[i] = static_cast<float>(value[i].asReal());
    }
}

ZySD ZyColor4::getValue() const
{
    ZySD out = ZySD::emptyArray();
    for (float c : mV)
    {
        out.append(c);
    }
    return out;
}

void ZyColor4::calcHSL(float* hue, float* saturation, float* lightness) const
{
    zy_calc_hsl(mV, hue, saturation, lightness);
}

void ZyColor4::setHSL(float hue, float saturation, float lightness)
{
    zy_set_hsl(mV, hue, saturation, lightness);
}

bool ZyColor4::parseColor(const std::string& text, ZyColor4* out)
{
    if (!out || text.empty())
    {
        return false;
    }
    std::vector<std::string> tokens;
    ZyStringUtil::getTokens(text, tokens, ", ");
    std::vector<std::string> words;
    for (const std::string& t : tokens)
    {
        if (!t.empty())
        {
            words.push_back(t);
        }
    }
    if (words.empty())
    {
        return false;
    }
    if (words.size() == 1)
    {
        if (const ZyColor4* named = namedColor(words[0]))
        {
            *out = *named;
        }
        else
        {
            ZY_WARNS() << "invalid color " << words[0] << ZY_ENDL;
        }
        return true;
    }
    if (words.size() == 2)
    {
        ZY_WARNS() << "ZyColor4::parseColor() malformed color " << text << ZY_ENDL;
    }
    float v[4] = {0.f, 0.f, 0.f, 1.f};
    for (std::size_t i = 0; i < words.size() && i < 4; ++i)
    {
        double d = 0.0;
        if (ZyStringUtil::convertToF64(words[i], d) && std::fabs(d) <= FLT_MAX)
        {
            v[i] = static_cast<float>(d);
        }
    }
    if (v[0] > 1.f || v[1] > 1.f || v[2] > 1.f || v[3] > 1.f)
    {
        // Channels given as 0-255; alpha keeps the value read.
        for (int i = 0; i < 3; ++i)
        {
            v[i] *= OO_255;
        }
    }
    out->set(v[0], v[1], v[2], v[3]);
    return true;
}

bool ZyColor4::parseColor4(const std::string& text, ZyColor4* out)
{
    if (!out || text.empty())
    {
        return false;
    }
    ZyColor4 c(0.f, 0.f, 0.f, 1.f);
    int count = std::sscanf(text.c_str(), "%f, %f, %f, %f", &c.mV[0], &c.mV[1], &c.mV[2], &c.mV[3]);
    if (count == 1)
    {
        count = std::sscanf(text.c_str(), "%f %f %f %f", &c.mV[0], &c.mV[1], &c.mV[2], &c.mV[3]);
    }
    if (count != 4)
    {
        return false;
    }
    *out = c;
    return true;
}

bool operator!=(const ZyColor4& a, const ZyColor3& b)
{
    return !(a.mV[0] == b.mV[0] && a.mV[1] == b.mV[1] && a.mV[2] == b.mV[2]);
}

std::ostream& operator<<(std::ostream& s, const ZyColor4& c)
{
    return s << "{ " << c.mV[0] << ", " << c.mV[1] << ", " << c.mV[2] << ", " << c.mV[3] << " }";
}
