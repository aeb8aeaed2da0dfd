// Profiles and paths: the outline points of a primitive and the points of the sweep it follows.
#include "zyerror.h"
#include "zymatrix3.h"
#include "zyquaternion.h"
#include "zyvolume.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float F_PI = 3.14159265358979323846f;
constexpr float F_TWO_PI = 2.f * F_PI;

/// Radius of a polygon by its number of sides.
float tableScale(std::int32_t sides)
{
    static const float SCALES[8] = {1.f, 1.f, 1.f, 0.5f, 0.707107f, 0.53f, 0.525f, 0.5f};
    return sides >= 0 && sides < 8 ? SCALES[sides] : 0.5f;
}

/// Linear interpolation that does not overshoot b.
float monoLerp(float a, float b, float t)
{
    if ((a <= 0.f && 0.f <= b) || (b <= 0.f && 0.f <= a))
    {
        return t * b + (1.f - t) * a;
    }
    if (t == 1.f)
    {
        return b;
    }
    float x = a + t * (b - a);
    if ((t > 1.f) == (b > a))
    {
        return std::max(b, x);
    }
    return std::min(b, x);
}

ZyVector4a lerp4(const ZyVector4a& a, const ZyVector4a& b, float t)
{
    ZyVector4a d = b - a;
    d.mul(t);
    return a + d;
}

void setRotation(ZyPath::PathPt& pt, const ZyQuaternion& q)
{
    ZyMatrix3 m = q.getMatrix3();
    for (int r = 0; r < 3; ++r)
    {
        pt.mRot[r].set(m.mMatrix[r][0], m.mMatrix[r][1], m.mMatrix[r][2], 0.f);
    }
    pt.mRot[3].set(0.f, 0.f, 0.f, 1.f);
}

ZyQuaternion aboutAxis(float angle, float x, float y, float z) { return ZyQuaternion(angle, ZyVector3(x, y, z)); }
} // namespace

void ZyProfile::genNGon(const ZyProfileParams& params, std::int32_t sides, float offset, float angScale,
                        std::int32_t split)
{
    const float begin = params.getBegin();
    const float end = params.getEnd();
    const float tStep = 1.f / static_cast<float>(sides);
    const float angStep = F_TWO_PI * tStep * angScale;
    const float scale = tableScale(static_cast<std::int32_t>(std::floor(sides / angScale + 0.5f)));

    auto pointAt = [scale](float t, float ang) {
        return ZyVector4a(std::cos(ang) * scale, std::sin(ang) * scale, t, 0.f);
    };
    auto appendSplits = [this, split](const ZyVector4a& to) {
        if (mProfile.size() > 0 && split > 0)
        {
            ZyVector4a from = mProfile[static_cast<int>(mProfile.size()) - 1];
            for (std::int32_t i = 1; i <= split; ++i)
            {
                mProfile.push_back(lerp4(from, to, static_cast<float>(i) / static_cast<float>(split + 1)));
            }
        }
    };

    const float tFirst = std::floor(begin * sides) / static_cast<float>(sides);
    float t = tFirst;
    float ang = F_TWO_PI * (t * angScale + offset);
    ZyVector4a pt1 = pointAt(t, ang);
    float fraction = (begin - tFirst) * sides;
    if (fraction < 0.9999f)
    {
        mProfile.push_back(lerp4(pt1, pointAt(t + tStep, ang + angStep), fraction));
    }
    t += tStep;
    ang += angStep;
    while (t < end)
    {
        pt1 = pointAt(t, ang);
        appendSplits(pt1);
        mProfile.push_back(pt1);
        t += tStep;
        ang += angStep;
    }
    fraction = (end - (t - tStep)) * sides;
    if (fraction > 0.0001f)
    {
        ZyVector4a last = lerp4(pt1, pointAt(t, ang), fraction);
        appendSplits(last);
        mProfile.push_back(last);
    }

    if ((end - begin) * angScale < 0.99f)
    {
        mOpen = true;
        mConcave = (end - begin) * angScale > 0.5f;
        if (params.getHollow() <= 0.f)
        {
            mProfile.push_back(ZyVector4a(0.f, 0.f, 0.f, 0.f));
        }
    }
    else
    {
        mOpen = false;
        mConcave = false;
    }
    mTotal = static_cast<std::int32_t>(mProfile.size());
}

ZyProfile::Face* ZyProfile::addHole(const ZyProfileParams& params, bool flat, float sides, float offset,
                                    float boxScale, float angScale, std::int32_t split)
{
    mTotalOut = mTotal;
    genNGon(params, static_cast<std::int32_t>(std::floor(sides)), offset, angScale, split);
    Face* face = addFace(mTotalOut, mTotal - mTotalOut, 0.f, 0x0004, flat);

    ZyVector4a* pts = mProfile.data();
    for (std::int32_t i = mTotalOut; i < mTotal; ++i)
    {
        pts[i].mul(boxScale);
    }
    // The hole runs the other way round, so that the caps can walk both runs from their ends.
    std::reverse(pts + mTotalOut, pts + mTotal);

    for (Face& f : mFaces)
    {
        if (f.mCap)
        {
            f.mCount *= 2;
        }
    }
    return face;
}

ZyProfile::Face* ZyProfile::addCap(std::int16_t faceID)
{
    Face face;
    face.mIndex = 0;
    face.mCount = mTotal;
    face.mScaleU = 1.f;
    face.mCap = true;
    face.mFaceID = static_cast<std::uint16_t>(faceID);
    mFaces.push_back(face);
    return &mFaces.back();
}

ZyProfile::Face* ZyProfile::addFace(std::int32_t index, std::int32_t count, float scaleU, std::int16_t faceID,
                                    bool flat)
{
    Face face;
    face.mIndex = index;
    face.mCount = count;
    face.mScaleU = scaleU;
    face.mFlat = flat;
    face.mCap = false;
    face.mFaceID = static_cast<std::uint16_t>(faceID);
    mFaces.push_back(face);
    return &mFaces.back();
}

bool ZyProfile::generate(const ZyProfileParams& params, bool pathOpen, float detail, std::int32_t split,
                         bool isSculpted, std::int32_t sculptSize)
{
    if (!mDirty && !isSculpted)
    {
        return false;
    }
    mDirty = false;
    if (detail < 0.f)
    {
        ZY_INFOS() << "Generating profile with LOD < MIN_LOD.  CLAMPING" << ZY_ENDL;
        detail = 0.f;
    }

    mProfile.resize(0);
    mFaces.clear();
    mTotal = 0;
    mTotalOut = 0;

    const float begin = params.getBegin();
    const float end = params.getEnd();
    const float hollow = params.getHollow();
    if (begin > end - 0.01f)
    {
        ZY_WARNS() << "ZyProfile::generate() assertion failed (begin >= end)" << ZY_ENDL;
        return false;
    }

    const std::uint8_t holeType = params.getCurveType() & ZY_PCODE_HOLE_MASK;
    const std::uint8_t shape = params.getCurveType() & ZY_PCODE_PROFILE_MASK;
    float d6 = detail * 6.f;
    Face* face = nullptr;

    // Shared by the straight-sided profiles: one flat face per side the cut keeps, and every
    // point's third coordinate scaled by the number of sides.
    const auto addSideFaces = [&](float sides)
    {
        const int first = static_cast<int>(std::floor(begin * sides));
        const int last = static_cast<int>(std::floor(end * sides + 0.999f));
        for (int i = first; i < last; ++i)
        {
            addFace((i - first) * (split + 1), split + 2, 1.f, static_cast<std::int16_t>(0x0020 << i), true);
        }
    };
    const auto stretchSides = [&](float sides)
    {
        for (std::uint32_t i = 0; i < mProfile.size(); ++i)
        {
            mProfile.data()[i][2] *= sides;
        }
    };

    switch (shape)
    {
    case ZY_PCODE_PROFILE_CIRCLE:
    {
        if (hollow != 0.f && holeType == ZY_PCODE_HOLE_SQUARE)
        {
            d6 = std::ceil(d6 / 4.f) * 4.f;
        }
        genNGon(params, isSculpted ? sculptSize : static_cast<std::int32_t>(d6), 0.f, 1.f, 0);
        if (pathOpen)
        {
            addCap(0x0001);
        }
        addFace(0, (mOpen && hollow == 0.f) ? mTotal - 1 : mTotal, 0.f, 0x0020, false);
        if (hollow != 0.f)
        {
            switch (holeType)
            {
            case ZY_PCODE_HOLE_TRIANGLE:
                face = addHole(params, true, 3, 0.f, hollow, 1.f, split);
                break;
            case ZY_PCODE_HOLE_SQUARE:
                face = addHole(params, true, 4, 0.f, hollow, 1.f, split);
                break;
            default:
                face = addHole(params, false, d6, 0.f, hollow, 1.f, 0);
                break;
            }
        }
        break;
    }
    case ZY_PCODE_PROFILE_SQUARE:
    {
        genNGon(params, 4, -0.375f, 1.f, split);
        if (pathOpen)
        {
            addCap(0x0001);
        }
        addSideFaces(4.f);
        stretchSides(4.f);
        if (hollow != 0.f)
        {
            switch (holeType)
            {
            case ZY_PCODE_HOLE_CIRCLE:
                face = addHole(params, false, detail * 6.f, -0.375f, hollow, 1.f, 0);
                break;
            case ZY_PCODE_HOLE_TRIANGLE:
                face = addHole(params, true, 3, -0.375f, hollow, 1.f, split);
                break;
            default:
                face = addHole(params, true, 4, -0.375f, hollow, 1.f, split);
                break;
            }
        }
        if (pathOpen)
        {
            mFaces[0].mCount = mTotal;
        }
        break;
    }
    case ZY_PCODE_PROFILE_ISOTRI:
    case ZY_PCODE_PROFILE_EQUALTRI:
    case ZY_PCODE_PROFILE_RIGHTTRI:
    {
        genNGon(params, 3, 0.f, 1.f, split);
        stretchSides(3.f);
        if (pathOpen)
        {
            addCap(0x0001);
        }
        addSideFaces(3.f);
        if (hollow != 0.f)
        {
            const float size = hollow * 0.5f;
            switch (holeType)
            {
            case ZY_PCODE_HOLE_SQUARE:
                face = addHole(params, true, 4, 0.f, size, 1.f, split);
                break;
            case ZY_PCODE_HOLE_CIRCLE:
                face = addHole(params, false, detail * 6.f, 0.f, size, 1.f, 0);
                break;
            default:
                face = addHole(params, true, 3, 0.f, size, 1.f, split);
                break;
            }
        }
        break;
    }
    case ZY_PCODE_PROFILE_CIRCLE_HALF:
    {
        float d = detail * 6.f * 0.5f;
        if (hollow != 0.f && holeType == ZY_PCODE_HOLE_SQUARE)
        {
            d = std::ceil(d / 2.f) * 2.f;
        }
        genNGon(params, static_cast<std::int32_t>(std::floor(d)), 0.5f, 0.5f, 0);
        if (pathOpen)
        {
            addCap(0x0001);
        }
        addFace(0, (mOpen && hollow == 0.f) ? mTotal - 1 : mTotal, 0.f, 0x0020, false);
        if (hollow != 0.f)
        {
            switch (holeType)
            {
            case ZY_PCODE_HOLE_TRIANGLE:
                face = addHole(params, true, 3, 0.5f, hollow, 0.5f, split);
                break;
            case ZY_PCODE_HOLE_SQUARE:
                face = addHole(params, true, 2, 0.5f, hollow, 0.5f, split);
                break;
            default:
                face = addHole(params, false, d, 0.5f, hollow, 0.5f, 0);
                break;
            }
            mOpen = end - begin < 1.f;
        }
        else if (end - begin < 1.f)
        {
            mOpen = true;
        }
        else
        {
            mOpen = false;
            ZyVector4a first = mProfile[0];
            mProfile.push_back(first);
            ++mTotal;
        }
        break;
    }
    default:
        ZY_ERRS() << "Unknown profile: getCurveType()=" << static_cast<char>(params.getCurveType()) << ZY_ENDL;
        return false;
    }
    (void)face;

    if (pathOpen)
    {
        addCap(0x0002);
    }
    if (mOpen)
    {
        addFace(mTotal - 1, 2, 0.5f, 0x0008, true);
        addFace(hollow != 0.f ? mTotalOut - 1 : mTotal - 2, 2, 0.5f, 0x0010, true);
    }
    return true;
}

std::int32_t ZyProfile::getNumPoints(const ZyProfileParams& params, bool /*pathOpen*/, float detail,
                                     std::int32_t /*split*/, bool isSculpted, std::int32_t sculptSize)
{
    detail = std::max(detail, 0.f);
    const float begin = params.getBegin();
    const float end = params.getEnd();
    const float hollow = params.getHollow();
    const std::uint8_t holeType = params.getCurveType() & ZY_PCODE_HOLE_MASK;
    const std::uint8_t shape = params.getCurveType() & ZY_PCODE_PROFILE_MASK;
    std::int32_t sides = 0;
    switch (shape)
    {
    case ZY_PCODE_PROFILE_CIRCLE:
    {
        float d6 = detail * 6.f;
        if (hollow != 0.f && holeType == ZY_PCODE_HOLE_SQUARE)
        {
            d6 = std::ceil(d6 / 4.f) * 4.f;
        }
        sides = isSculpted ? sculptSize : static_cast<std::int32_t>(d6);
        break;
    }
    case ZY_PCODE_PROFILE_SQUARE:
        sides = 4;
        break;
    case ZY_PCODE_PROFILE_ISOTRI:
    case ZY_PCODE_PROFILE_EQUALTRI:
    case ZY_PCODE_PROFILE_RIGHTTRI:
        sides = 3;
        break;
    case ZY_PCODE_PROFILE_CIRCLE_HALF:
    {
        float d = detail * 3.f;
        if (hollow != 0.f && holeType == ZY_PCODE_HOLE_SQUARE)
        {
            d = std::ceil(d / 2.f) * 2.f;
        }
        sides = static_cast<std::int32_t>(std::floor(d));
        break;
    }
    default:
        return 0;
    }
    if (sides <= 0)
    {
        return 0;
    }
    const float n = static_cast<float>(sides);
    const float tFirst = std::floor(begin * n) / n;
    std::int32_t count = 0;
    if ((begin - tFirst) * n < 0.9999f)
    {
        ++count;
    }
    std::int32_t j = 1;
    for (; tFirst + static_cast<float>(j) / n < end; ++j)
    {
        ++count;
    }
    float t = tFirst + static_cast<float>(j) / n;
    if ((end - (t - 1.f / n)) * n > 0.0001f)
    {
        ++count;
    }
    float length = end - begin;
    if (shape == ZY_PCODE_PROFILE_CIRCLE_HALF)
    {
        length *= 0.5f;
    }
    if (hollow <= 0.f && length < 0.99f)
    {
        ++count;
    }
    if (hollow != 0.f)
    {
        count *= 2;
    }
    else if (shape == ZY_PCODE_PROFILE_CIRCLE_HALF && end - begin >= 1.f)
    {
        ++count;
    }
    return count;
}

std::int32_t ZyPath::genNGon(const ZyPathParams& params, std::int32_t sides)
{
    const float begin = params.getBegin();
    const float end = params.getEnd();
    float tex = 1.f - params.getTaperX();
    float tey = 1.f - params.getTaperY();
    float startX = 1.f;
    float startY = 1.f;
    if (tex > 1.f)
    {
        startX = 2.f - tex;
        tex = 1.f;
    }
    if (tey > 1.f)
    {
        startY = 2.f - tey;
        tey = 1.f;
    }
    float rs = tableScale(sides) * (1.f - params.getScaleY());
    float re = rs;
    const float radiusOffset = params.getRadiusOffset();
    if (radiusOffset < 0.f)
    {
        rs *= 1.f + radiusOffset;
    }
    else
    {
        re *= 1.f - radiusOffset;
    }
    const float skew = params.getSkew();
    const float holeX = params.getScaleX() * (1.f - std::fabs(skew));
    const float holeY = params.getScaleY();
    mOpen = end - begin < 1.f || std::fabs(skew) > 0.001f || std::fabs(tex - startX) > 0.001f ||
            std::fabs(tey - startY) > 0.001f || std::fabs(re - rs) > 0.001f;

    const float revolutions = params.getRevolutions();
    auto append = [&](float t) {
        PathPt pt;
        const float ang = F_TWO_PI * revolutions * t;
        const float radius = monoLerp(rs, re, t);
        const float c = std::cos(ang) * radius;
        const float s = std::sin(ang) * radius;
        pt.mPos.set(monoLerp(0.f, params.getShearX(), s) + monoLerp(-skew, skew, t) * 0.5f,
                    c + monoLerp(0.f, params.getShearY(), s), s, 0.f);
        pt.mScale.set(holeX * monoLerp(startX, tex, t), holeY * monoLerp(startY, tey, t), 0.f, 1.f);
        pt.mTexT = t;
        const float twistAng = monoLerp(params.getTwistBegin(), params.getTwistEnd(), t) * F_TWO_PI - F_PI;
        setRotation(pt, aboutAxis(twistAng, 0.f, 0.f, 1.f) * aboutAxis(ang, 1.f, 0.f, 0.f));
        mPath.push_back(pt);
    };

    const float step = 1.f / static_cast<float>(sides);
    append(begin);
    float t = std::trunc((begin + step) * sides) / static_cast<float>(sides);
    while (t < end)
    {
        append(t);
        t += step;
    }
    append(end);
    mTotal = static_cast<std::int32_t>(mPath.size());
    return mTotal;
}

bool ZyPath::generate(const ZyPathParams& params, float detail, std::int32_t split, bool isSculpted,
                      std::int32_t sculptSize)
{
    if (!mDirty && !isSculpted)
    {
        return false;
    }
    if (detail < 0.f)
    {
        ZY_INFOS() << "Generating path with LOD < MIN_LOD.  CLAMPING" << ZY_ENDL;
        detail = 0.f;
    }
    mDirty = false;
    mPath.resize(0);
    mOpen = true;

    const float twist = std::fabs(params.getTwistBegin() - params.getTwistEnd());
    switch (params.getCurveType() & 0xf0)
    {
    case ZY_PCODE_PATH_CIRCLE:
    {
        std::int32_t sides = 0;
        if (isSculpted)
        {
            sides = sculptSize < 2 ? 1 : sculptSize;
        }
        else
        {
            sides = static_cast<std::int32_t>(
                std::floor(std::floor(detail * 6.f + (detail - 0.5f) * twist * 3.5f) * params.getRevolutions()));
        }
        if (sides > 0)
        {
            genNGon(params, sides);
        }
        break;
    }
    case ZY_PCODE_PATH_CIRCLE2:
    {
        const std::int32_t sides = static_cast<std::int32_t>(std::floor(detail * 6.f));
        if (sides > 0)
        {
            genNGon(params, sides);
        }
        float x = 0.5f;
        for (std::uint32_t i = 0; i < mPath.size(); ++i)
        {
            mPath.data()[i].mPos[0] = x;
            x = -x;
        }
        break;
    }
    case ZY_PCODE_PATH_TEST:
    {
        mStep = 0.25f;
        for (int i = 0; i < 5; ++i)
        {
            PathPt pt;
            const float t = static_cast<float>(i) * mStep;
            const float ang = params.getTwistEnd() * F_PI * t;
            pt.mPos.set(0.f, monoLerp(0.f, -0.5f * std::sin(ang), t), monoLerp(-0.5f, 0.5f * std::cos(ang), t), 0.f);
            pt.mScale.set(monoLerp(1.f, params.getScaleX(), t), monoLerp(1.f, params.getScaleY(), t), 0.f, 1.f);
            pt.mTexT = t;
            setRotation(pt, aboutAxis(ang, 1.f, 0.f, 0.f));
            mPath.push_back(pt);
        }
        break;
    }
    default:
    {
        const std::int32_t np =
            std::max(split, static_cast<std::int32_t>(std::floor((detail - 0.5f) * twist * 3.5f)));
        mStep = 1.f / static_cast<float>(np + 1);
        const ZyVector2 beginScale = params.getBeginScale();
        const ZyVector2 endScale = params.getEndScale();
        for (std::int32_t i = 0; i < np + 2; ++i)
        {
            PathPt pt;
            const float t = monoLerp(params.getBegin(), params.getEnd(), static_cast<float>(i) * mStep);
            pt.mPos.set(monoLerp(0.f, params.getShearX(), t), monoLerp(0.f, params.getShearY(), t), t - 0.5f, 0.f);
            const float ang = monoLerp(params.getTwistBegin() * F_PI, params.getTwistEnd() * F_PI, t);
            setRotation(pt, aboutAxis(ang, 0.f, 0.f, 1.f));
            pt.mScale.set(monoLerp(beginScale.mV[0], endScale.mV[0], t), monoLerp(beginScale.mV[1], endScale.mV[1], t),
                          0.f, 1.f);
            pt.mTexT = t;
            mPath.push_back(pt);
        }
        break;
    }
    }

    if (params.getTwistEnd() != params.getTwistBegin())
    {
        mOpen = true;
    }
    return true;
}

std::int32_t ZyPath::getNumPoints(const ZyPathParams& params, float detail)
{
    detail = std::max(detail, 0.f);
    const float twist = std::fabs(params.getTwistBegin() - params.getTwistEnd());
    switch (params.getCurveType() & 0xf0)
    {
    case ZY_PCODE_PATH_CIRCLE:
        return static_cast<std::int32_t>(
            std::floor(std::floor(detail * 6.f + (detail - 0.5f) * twist * 3.5f) * params.getRevolutions()));
    case ZY_PCODE_PATH_CIRCLE2:
    {
        const float sides = std::floor(detail * 6.f);
        if (sides <= 0.f)
        {
            return 2;
        }
        float t = std::trunc((params.getBegin() + 1.f / sides) * sides) / sides;
        std::int32_t n = 2;
        while (t < params.getEnd())
        {
            ++n;
            t += 1.f / sides;
        }
        return n;
    }
    case ZY_PCODE_PATH_TEST:
        return 5;
    default:
        return static_cast<std::int32_t>(std::floor((detail - 0.5f) * twist * 3.5f)) + 2;
    }
}

bool ZyDynamicPath::generate(const ZyPathParams&, float, std::int32_t, bool, std::int32_t)
{
    mOpen = true;
    if (mPath.size() > 0)
    {
        return true;
    }
    for (int i = 0; i < 2; ++i)
    {
        PathPt pt;
        setRotation(pt, ZyQuaternion());
        pt.mPos.clear();
        pt.mScale.set(1.f, 1.f, 0.f, 1.f);
        pt.mTexT = 0.f;
        mPath.push_back(pt);
    }
    return true;
}
