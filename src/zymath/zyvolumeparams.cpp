// Shape parameters of primitives: the repairing setters, comparison, convexity and the
// structured-data and text forms.
#include "zyerror.h"
#include "zysd.h"
#include "zyvolume.h"

#include <cmath>
#include <ostream>

namespace
{
constexpr float DEFAULT_TOLERANCE = 0.001f;

/// Clamps v into [min, max]; a value further outside than the tolerance marks the input invalid.
void limit(float& v, float min, float max, bool& valid, float tolerance = DEFAULT_TOLERANCE)
{
    if (v < min)
    {
        if (v - min < -tolerance)
        {
            valid = false;
        }
        v = min;
    }
    if (v > max)
    {
        if (v - max > tolerance)
        {
            valid = false;
        }
        v = max;
    }
}

float quantize(float v) { return std::trunc(v * 100000.f) / 100000.f; }

float hollowLimit(std::uint8_t curve)
{
    if ((curve & ZY_PCODE_HOLE_MASK) != ZY_PCODE_HOLE_SQUARE)
    {
        return 0.95f;
    }
    switch (curve & ZY_PCODE_PROFILE_MASK)
    {
    case ZY_PCODE_PROFILE_SQUARE:
    case ZY_PCODE_PROFILE_ISOTRI:
    case ZY_PCODE_PROFILE_RIGHTTRI:
        return 0.95f;
    default:
        return 0.7f;
    }
}

float readReal(const ZySD& sd, const char* key) { return static_cast<float>(sd[key].asReal()); }
} // namespace

void ZyProfileParams::setBegin(float begin) { mBegin = begin >= 1.f ? 0.f : quantize(begin); }
void ZyProfileParams::setEnd(float end) { mEnd = end <= 0.f ? 1.f : quantize(end); }
void ZyProfileParams::setHollow(float hollow) { mHollow = quantize(hollow); }

ZySD ZyProfileParams::asZySD() const
{
    ZySD sd;
    sd["curve"] = ZySD::Integer(mCurveType);
    sd["begin"] = mBegin;
    sd["end"] = mEnd;
    sd["hollow"] = mHollow;
    return sd;
}

bool ZyProfileParams::fromZySD(const ZySD& sd)
{
    mCurveType = static_cast<std::uint8_t>(sd["curve"].asInteger() & 0xff);
    setBegin(readReal(sd, "begin"));
    setEnd(readReal(sd, "end"));
    setHollow(readReal(sd, "hollow"));
    return true;
}

ZyVector2 ZyPathParams::getBeginScale() const
{
    return ZyVector2(getScaleX() > 1.f ? 2.f - getScaleX() : 1.f, getScaleY() > 1.f ? 2.f - getScaleY() : 1.f);
}

ZyVector2 ZyPathParams::getEndScale() const
{
    return ZyVector2(getScaleX() < 1.f ? getScaleX() : 1.f, getScaleY() < 1.f ? getScaleY() : 1.f);
}

bool ZyPathParams::operator==(const ZyPathParams& o) const
{
    return mCurveType == o.mCurveType && mScale.mV[0] == o.mScale.mV[0] && mScale.mV[1] == o.mScale.mV[1] &&
           mBegin == o.mBegin && mEnd == o.mEnd && mShear.mV[0] == o.mShear.mV[0] &&
           mShear.mV[1] == o.mShear.mV[1] && mTwistEnd == o.mTwistEnd && mTwistBegin == o.mTwistBegin &&
           mRadiusOffset == o.mRadiusOffset && mTaper.mV[0] == o.mTaper.mV[0] &&
           mTaper.mV[1] == o.mTaper.mV[1] && mRevolutions == o.mRevolutions && mSkew == o.mSkew;
}

bool ZyPathParams::operator<(const ZyPathParams& o) const
{
    if (mCurveType != o.mCurveType)
        return mCurveType < o.mCurveType;
    if (mScale.mV[0] != o.mScale.mV[0])
        return mScale.mV[0] < o.mScale.mV[0];
    if (mScale.mV[1] != o.mScale.mV[1])
        return mScale.mV[1] < o.mScale.mV[1];
    if (mBegin != o.mBegin)
        return mBegin < o.mBegin;
    if (mEnd != o.mEnd)
        return mEnd < o.mEnd;
    if (mShear.mV[0] != o.mShear.mV[0])
        return mShear.mV[0] < o.mShear.mV[0];
    if (mShear.mV[1] != o.mShear.mV[1])
        return mShear.mV[1] < o.mShear.mV[1];
    if (mTwistEnd != o.mTwistEnd)
        return mTwistEnd < o.mTwistEnd;
    if (mTwistBegin != o.mTwistBegin)
        return mTwistBegin < o.mTwistBegin;
    if (mRadiusOffset != o.mRadiusOffset)
        return mRadiusOffset < o.mRadiusOffset;
    if (mTaper.mV[0] != o.mTaper.mV[0])
        return mTaper.mV[0] < o.mTaper.mV[0];
    if (mTaper.mV[1] != o.mTaper.mV[1])
        return mTaper.mV[1] < o.mTaper.mV[1];
    if (mRevolutions != o.mRevolutions)
        return mRevolutions < o.mRevolutions;
    return mSkew < o.mSkew;
}

ZySD ZyPathParams::asZySD() const
{
    ZySD sd;
    sd["curve"] = ZySD::Integer(mCurveType);
    sd["begin"] = mBegin;
    sd["end"] = mEnd;
    sd["scale_x"] = mScale.mV[0];
    sd["scale_y"] = mScale.mV[1];
    sd["shear_x"] = mShear.mV[0];
    sd["shear_y"] = mShear.mV[1];
    sd["twist"] = mTwistEnd;
    sd["twist_begin"] = mTwistBegin;
    sd["radius_offset"] = mRadiusOffset;
    sd["taper_x"] = mTaper.mV[0];
    sd["taper_y"] = mTaper.mV[1];
    sd["revolutions"] = mRevolutions;
    sd["skew"] = mSkew;
    return sd;
}

bool ZyPathParams::fromZySD(const ZySD& sd)
{
    mCurveType = static_cast<std::uint8_t>(sd["curve"].asInteger() & 0xff);
    mBegin = readReal(sd, "begin");
    mEnd = readReal(sd, "end");
    mScale.set(readReal(sd, "scale_x"), readReal(sd, "scale_y"));
    mShear.set(readReal(sd, "shear_x"), readReal(sd, "shear_y"));
    mTwistEnd = readReal(sd, "twist");
    mTwistBegin = readReal(sd, "twist_begin");
    mRadiusOffset = readReal(sd, "radius_offset");
    mTaper.set(readReal(sd, "taper_x"), readReal(sd, "taper_y"));
    mRevolutions = readReal(sd, "revolutions");
    mSkew = readReal(sd, "skew");
    return true;
}

std::ostream& operator<<(std::ostream& s, const ZyPathParams& p)
{
    s << "{type=" << unsigned(p.mCurveType) << ", begin=" << p.mBegin << ", end=" << p.mEnd
      << ", twist=" << p.mTwistEnd << ", scale=" << "{ " << p.mScale.mV[0] << ", " << p.mScale.mV[1] << " }"
      << ", shear=" << "{ " << p.mShear.mV[0] << ", " << p.mShear.mV[1] << " }"
      << ", twist_begin=" << p.mTwistBegin << ", radius_offset=" << p.mRadiusOffset << ", taper="
      << "{ " << p.mTaper.mV[0] << ", " << p.mTaper.mV[1] << " }"
      << ", revolutions=" << p.mRevolutions << ", skew=" << p.mSkew << "}";
    return s;
}

bool ZyVolumeParams::setType(std::uint8_t profile, std::uint8_t path)
{
    bool valid = true;
    if ((profile & ZY_PCODE_PROFILE_MASK) >= 6)
    {
        ZY_WARNS() << "ZyVolumeParams::setType changing bad profile type ("
                   << static_cast<char>(profile & ZY_PCODE_PROFILE_MASK) << ") to be ZY_PCODE_PROFILE_SQUARE"
                   << ZY_ENDL;
        profile = ZY_PCODE_PROFILE_SQUARE;
        valid = false;
    }
    else if (profile >= 0x40)
    {
        ZY_WARNS() << "ZyVolumeParams::setType changing bad hole type ("
                   << static_cast<char>(profile & ZY_PCODE_HOLE_MASK) << ") to be ZY_PCODE_HOLE_SAME" << ZY_ENDL;
        profile &= ZY_PCODE_PROFILE_MASK;
        valid = false;
    }
    if (path < 0x10 || path > 0x8f)
    {
        ZY_WARNS() << "ZyVolumeParams::setType changing bad path (" << static_cast<char>(path)
                   << ") to be ZY_PCODE_PATH_LINE" << ZY_ENDL;
        path = ZY_PCODE_PATH_LINE;
        valid = false;
    }
    mProfileParams.setCurveType(profile);
    mPathParams.setCurveType(path);
    return valid;
}

bool ZyVolumeParams::setBeginAndEndS(float b, float e)
{
    bool valid = true;
    limit(b, 0.f, 0.98f, valid);
    if (e >= 0.0149f && e < 0.02f)
    {
        e = 0.02f;
    }
    limit(e, 0.02f, 1.f, valid);
    limit(b, 0.f, e - 0.02f, valid, 0.01f);
    mProfileParams.setBegin(b);
    mProfileParams.setEnd(e);
    return valid;
}

bool ZyVolumeParams::setBeginAndEndT(float b, float e)
{
    bool valid = true;
    limit(b, 0.f, 0.98f, valid);
    limit(e, 0.02f, 1.f, valid);
    limit(b, 0.f, e - 0.02f, valid, 0.01f);
    mPathParams.setBegin(b);
    mPathParams.setEnd(e);
    return valid;
}

bool ZyVolumeParams::setHollow(float hollow)
{
    bool valid = true;
    limit(hollow, 0.f, hollowLimit(mProfileParams.getCurveType()), valid);
    mProfileParams.setHollow(hollow);
    return valid;
}

bool ZyVolumeParams::setTwistBegin(float twist)
{
    bool valid = true;
    limit(twist, -1.f, 1.f, valid);
    mPathParams.setTwistBegin(twist);
    return valid;
}

bool ZyVolumeParams::setTwistEnd(float twist)
{
    bool valid = true;
    limit(twist, -1.f, 1.f, valid);
    mPathParams.setTwistEnd(twist);
    return valid;
}

bool ZyVolumeParams::setRatio(float x, float y)
{
    bool valid = true;
    limit(x, 0.f, 2.f, valid);
    limit(y, 0.f, 2.f, valid);
    if (mPathParams.getCurveType() == ZY_PCODE_PATH_CIRCLE &&
        (mProfileParams.getCurveType() & ZY_PCODE_PROFILE_MASK) != ZY_PCODE_PROFILE_CIRCLE_HALF)
    {
        limit(x, 0.05f, 1.f, valid);
        limit(y, 0.05f, 0.5f, valid);
    }
    mPathParams.setScale(x, y);
    return valid;
}

bool ZyVolumeParams::setShear(float x, float y)
{
    bool valid = true;
    limit(x, -0.5f, 0.5f, valid);
    limit(y, -0.5f, 0.5f, valid);
    mPathParams.setShear(x, y);
    return valid;
}

bool ZyVolumeParams::setTaperX(float taper)
{
    bool valid = true;
    limit(taper, -1.f, 1.f, valid);
    mPathParams.setTaper(taper, mPathParams.getTaperY());
    return valid;
}

bool ZyVolumeParams::setTaperY(float taper)
{
    bool valid = true;
    limit(taper, -1.f, 1.f, valid);
    mPathParams.setTaper(mPathParams.getTaperX(), taper);
    return valid;
}

bool ZyVolumeParams::setRevolutions(float revolutions)
{
    bool valid = true;
    limit(revolutions, 1.f, 4.f, valid);
    mPathParams.setRevolutions(revolutions);
    return valid;
}

bool ZyVolumeParams::setRadiusOffset(float offset)
{
    bool valid = true;
    if ((mProfileParams.getCurveType() & ZY_PCODE_PROFILE_MASK) == ZY_PCODE_PROFILE_CIRCLE_HALF ||
        mPathParams.getCurveType() != ZY_PCODE_PATH_CIRCLE)
    {
        mPathParams.setRadiusOffset(0.f);
        return true;
    }
    float taperY = mPathParams.getTaperY();
    float t = std::fabs(taperY);
    if ((offset > 0.f && taperY < 0.f) || (offset < 0.f && taperY > 0.f))
    {
        t = 0.f;
    }
    float h = std::fabs(mPathParams.getScaleY());
    float maxOffset = 1.f - h * (1.f - t) / (1.f - h);
    // A hole as tall as the whole path (or taller) leaves no room for an offset; without this
    // the bound is infinite or negative and the stored offset would be nonsense.
    if (!(maxOffset >= 0.f))
    {
        maxOffset = 0.f;
    }
    float mag = std::fabs(offset);
    if (mag > maxOffset)
    {
        if (mag - maxOffset > 0.1f)
        {
            valid = false;
        }
        offset = offset < 0.f ? -maxOffset : maxOffset;
    }
    mPathParams.setRadiusOffset(offset);
    return valid;
}

bool ZyVolumeParams::setSkew(float skew)
{
    bool valid = true;
    bool ignored = true;
    limit(skew, -0.95f, 0.95f, ignored);
    float revolutions = mPathParams.getRevolutions();
    float minSkew = 0.f;
    if (std::fabs(static_cast<double>(revolutions) - 1.0) >= 0.001)
    {
        minSkew = 1.f - 1.f / (revolutions * mPathParams.getScaleX() + 1.f);
    }
    float mag = std::fabs(skew);
    if (mag < minSkew)
    {
        if (minSkew - mag > 0.01f)
        {
            valid = false;
        }
        skew = skew < 0.f ? -minSkew : minSkew;
    }
    mPathParams.setSkew(skew);
    return valid;
}

bool ZyVolumeParams::setSculptID(const ZyUUID& id, std::uint8_t type)
{
    mSculptID = id;
    mSculptType = type;
    return true;
}

bool ZyVolumeParams::isConvex() const
{
    if (mSculptID.notNull())
    {
        return false;
    }
    float pathLength = mPathParams.getEnd() - mPathParams.getBegin();
    float hollow = mProfileParams.getHollow();
    std::uint8_t pathType = mPathParams.getCurveType();
    if (pathLength > 0.111111f &&
        (mPathParams.getTwistEnd() != mPathParams.getTwistBegin() || (hollow > 0.f && pathType != ZY_PCODE_PATH_LINE)))
    {
        return false;
    }
    float profileLength = mProfileParams.getEnd() - mProfileParams.getBegin();
    std::uint8_t shape = mProfileParams.getCurveType() & ZY_PCODE_PROFILE_MASK;
    bool sameHole = (mProfileParams.getCurveType() & ZY_PCODE_HOLE_MASK) == ZY_PCODE_HOLE_SAME;
    float wedge = shape == ZY_PCODE_PROFILE_CIRCLE_HALF ? 0.25f : 0.125f;
    bool convexProfile = (hollow == 0.f && (profileLength <= 0.5f || profileLength == 1.f)) ||
                         (profileLength <= wedge && (sameHole || hollow == 0.f));
    if (!convexProfile)
    {
        return false;
    }
    if (pathType == ZY_PCODE_PATH_LINE)
    {
        return true;
    }
    if (pathLength > 0.5f && pathLength < 1.f)
    {
        return false;
    }
    if (shape == ZY_PCODE_PROFILE_CIRCLE_HALF)
    {
        return true;
    }
    return pathLength <= 0.111111f;
}

bool ZyVolumeParams::operator==(const ZyVolumeParams& o) const
{
    return mPathParams == o.mPathParams && mProfileParams.mCurveType == o.mProfileParams.mCurveType &&
           mProfileParams.mBegin == o.mProfileParams.mBegin && mProfileParams.mEnd == o.mProfileParams.mEnd &&
           mProfileParams.mHollow == o.mProfileParams.mHollow && mSculptID == o.mSculptID &&
           mSculptType == o.mSculptType;
}

bool ZyVolumeParams::operator<(const ZyVolumeParams& o) const
{
    if (mPathParams != o.mPathParams)
        return mPathParams < o.mPathParams;
    const ZyProfileParams& a = mProfileParams;
    const ZyProfileParams& b = o.mProfileParams;
    if (a.mCurveType != b.mCurveType)
        return a.mCurveType < b.mCurveType;
    if (a.mBegin != b.mBegin)
        return a.mBegin < b.mBegin;
    if (a.mEnd != b.mEnd)
        return a.mEnd < b.mEnd;
    if (a.mHollow != b.mHollow)
        return a.mHollow < b.mHollow;
    if (mSculptID != o.mSculptID)
        return mSculptID < o.mSculptID;
    return mSculptType < o.mSculptType;
}

ZySD ZyVolumeParams::asZySD() const
{
    ZySD sd;
    sd["path"] = mPathParams.asZySD();
    sd["profile"] = mProfileParams.asZySD();
    sd["sculpt"]["id"] = mSculptID;
    sd["sculpt"]["type"] = ZySD::Integer(mSculptType);
    return sd;
}

bool ZyVolumeParams::fromZySD(const ZySD& sd)
{
    bool ok = mProfileParams.fromZySD(sd["profile"]);
    ok = mPathParams.fromZySD(sd["path"]) && ok;
    mSculptID = sd["sculpt"]["id"].asUUID();
    mSculptType = static_cast<std::uint8_t>(sd["sculpt"]["type"].asInteger() & 0xff);
    return ok;
}

std::ostream& operator<<(std::ostream& s, const ZyVolumeParams& p)
{
    s << "{profileparams = {type=" << unsigned(p.mProfileParams.mCurveType)
      << ", begin=" << p.mProfileParams.mBegin << ", end=" << p.mProfileParams.mEnd
      << ", hollow=" << p.mProfileParams.mHollow << "}, pathparams = " << p.mPathParams << "}";
    return s;
}
