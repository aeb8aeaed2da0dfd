// Volume generation: the mesh of a primitive (its profile placed at every path point), the face
// list and the cap and side builders, and sculpted shapes.
#include "zyvolume.h"

#include "zyerror.h"
#include "zyvolumeoctree.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
/// Normalises with the processor's approximate reciprocal square root (about 12 bits).
void fastNormalize3(ZyVector4a& v)
{
    const float inv = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(v.getLengthSquared3())));
    v.set(v[0] * inv, v[1] * inv, v[2] * inv, v[3] * inv);
}

float dist2(const ZyVector4a& a, const ZyVector4a& b) { return (a - b).getLengthSquared3(); }

// Scratch normals of one side face, per thread so that worker threads can build volumes too.
thread_local ZyAlignedArray<ZyVector4a, 64> tTriangleNormals;
} // namespace

ZyVolume::ZyVolume(const ZyVolumeParams& params, float detail, bool generateSingleFace, bool isUnique)
    : mUnique(isUnique), mDetail(detail), mParams(params), mGenerateSingleFace(generateSingleFace)
{
    if (params.getPathParams().getCurveType() == ZY_PCODE_PATH_FLEXIBLE)
    {
        mPathp = new ZyDynamicPath();
    }
    else
    {
        mPathp = new ZyPath();
    }
    mProfilep = new ZyProfile();
    generate();
    if ((params.getSculptType() == ZY_SCULPT_TYPE_NONE && params.getSculptID().isNull()) ||
        params.getSculptType() == ZY_SCULPT_TYPE_MESH)
    {
        createVolumeFaces();
    }
}

ZyVolume::~ZyVolume()
{
    delete mPathp;
    delete mProfilep;
    mVolumeFaces.clear();
    std::free(mHullPoints);
    std::free(mHullIndices);
}

void ZyVolume::setMeshAssetLoaded(bool loaded)
{
    mIsMeshAssetLoaded = loaded;
    if (loaded)
    {
        mIsMeshAssetUnavaliable = false;
    }
}

void ZyVolume::setMeshAssetUnavaliable(bool unavailable)
{
    if (!mIsMeshAssetLoaded)
    {
        mIsMeshAssetUnavaliable = unavailable;
    }
}

bool ZyVolume::generate()
{
    ZY_ASSERT(mProfilep);
    const ZyPathParams& path = mParams.getPathParams();
    const ZyProfileParams& profile = mParams.getProfileParams();

    std::int32_t split = static_cast<std::int32_t>(mDetail * 0.66f);
    if (path.getCurveType() == ZY_PCODE_PATH_LINE && (path.getScaleX() != 1.f || path.getScaleY() != 1.f) &&
        (profile.getCurveType() >= ZY_PCODE_PROFILE_SQUARE && profile.getCurveType() <= ZY_PCODE_PROFILE_RIGHTTRI))
    {
        split = 0;
    }

    mLODScaleBias.set(0.5f, 0.5f, 0.5f);
    if ((mParams.getSculptType() & ZY_SCULPT_TYPE_MASK) != ZY_SCULPT_TYPE_MESH)
    {
        if (path.getCurveType() == ZY_PCODE_PATH_LINE && profile.getCurveType() == ZY_PCODE_PROFILE_CIRCLE)
        {
            mLODScaleBias.set(0.6f, 0.6f, 0.f);
        }
        else if (path.getCurveType() == ZY_PCODE_PATH_CIRCLE)
        {
            mLODScaleBias.set(0.6f, 0.6f, 0.6f);
        }
    }

    bool regenPath = mPathp->generate(path, mDetail, split);
    bool regenProfile = mProfilep->generate(profile, mPathp->isOpen(), mDetail, split);
    if (!regenPath && !regenProfile)
    {
        return false;
    }

    const std::uint32_t sizeS = mProfilep->mProfile.size();
    const std::uint32_t sizeT = mPathp->mPath.size();
    mMesh.resize(sizeS * sizeT);
    const ZyVector4a* profilePts = mProfilep->mProfile.data();
    ZyVector4a* mesh = mMesh.data();
    for (std::uint32_t t = 0; t < sizeT; ++t)
    {
        const ZyPath::PathPt& pt = mPathp->mPath.data()[t];
        const ZyVector4a rows[3] = {pt.mRot[0] * pt.mScale[0], pt.mRot[1] * pt.mScale[1], pt.mRot[2] * pt.mScale[2]};
        ZyVector4a offset = pt.mPos;
        if (!offset.isFinite3())
        {
            offset.clear();
        }
        for (std::uint32_t s = 0; s < sizeS; ++s)
        {
            const ZyVector4a& p = profilePts[s];
            mesh[t * sizeS + s] = rows[0] * p[0] + rows[1] * p[1] + rows[2] * p[2] + offset;
        }
    }
    for (const ZyProfile::Face& face : mProfilep->mFaces)
    {
        mFaceMask |= face.mFaceID;
    }
    return true;
}

void ZyVolume::createVolumeFaces()
{
    if (mGenerateSingleFace)
    {
        return;
    }
    const std::size_t before = mVolumeFaces.size();
    const std::size_t wanted = mIsMeshAssetLoaded ? before : static_cast<std::size_t>(mProfilep->numFaces());
    mVolumeFaces.resize(wanted);
    const bool partialBuild = wanted == before;
    const std::size_t profileFaces = static_cast<std::size_t>(mProfilep->numFaces());

    for (std::size_t i = 0; i < wanted; ++i)
    {
        ZyVolumeFace& vf = mVolumeFaces[i];
        if (i >= profileFaces)
        {
            // A loaded mesh with more faces than the profile has: nothing to build them from,
            // so they keep what they hold.
            continue;
        }
        const ZyProfile::Face& face = mProfilep->mFaces[i];
        vf.mBeginS = face.mIndex;
        vf.mNumS = face.mCount;
        if (vf.mNumS < 0)
        {
            ZY_ERRS() << "Volume face corruption detected." << ZY_ENDL;
        }
        vf.mBeginT = 0;
        vf.mNumT = mPathp->getPathLength();
        vf.mID = static_cast<std::int32_t>(i);

        if (mParams.getProfileParams().getHollow() > 0.f)
        {
            vf.mTypeMask |= ZyVolumeFace::HOLLOW_MASK;
        }
        if (mProfilep->isOpen())
        {
            vf.mTypeMask |= ZyVolumeFace::OPEN_MASK;
        }
        if (face.mCap)
        {
            vf.mTypeMask |= ZyVolumeFace::CAP_MASK;
            vf.mTypeMask |= face.mFaceID == 0x0001 ? ZyVolumeFace::TOP_MASK : ZyVolumeFace::BOTTOM_MASK;
        }
        else if (face.mFaceID & (0x0008 | 0x0010))
        {
            vf.mTypeMask |= ZyVolumeFace::FLAT_MASK | ZyVolumeFace::END_MASK;
        }
        else
        {
            vf.mTypeMask |= ZyVolumeFace::SIDE_MASK;
            if (face.mFlat)
            {
                vf.mTypeMask |= ZyVolumeFace::FLAT_MASK;
            }
            if (face.mFaceID & 0x0004)
            {
                vf.mTypeMask |= ZyVolumeFace::INNER_MASK;
                if (face.mFlat && vf.mNumS > 2)
                {
                    vf.mNumS *= 2;
                }
            }
            else
            {
                vf.mTypeMask |= ZyVolumeFace::OUTER_MASK;
            }
        }
    }
    for (std::size_t i = 0; i < std::min(wanted, profileFaces); ++i)
    {
        (void)mVolumeFaces[i].create(this, partialBuild);
    }
}

void ZyVolume::regen()
{
    generate();
    createVolumeFaces();
}

void ZyVolume::resizePath(std::int32_t length)
{
    mPathp->resizePath(length);
    mVolumeFaces.clear();
    mPathp->setDirty();
    mProfilep->setDirty();
}

void ZyVolume::copyFacesTo(std::vector<ZyVolumeFace>& faces) const
{
    if (&faces != &mVolumeFaces)
    {
        faces = mVolumeFaces;
    }
}

void ZyVolume::copyFacesFrom(const std::vector<ZyVolumeFace>& faces)
{
    if (&faces != &mVolumeFaces)
    {
        mVolumeFaces = faces;
    }
    mSculptLevel = 0;
}

void ZyVolume::copyVolumeFaces(const ZyVolume* volume)
{
    if (volume != this)
    {
        mVolumeFaces = volume->mVolumeFaces;
    }
    mSculptLevel = 0;
}

std::int32_t ZyVolume::getNumFaces() const
{
    return mIsMeshAssetLoaded ? getNumVolumeFaces() : mProfilep->numFaces();
}

void ZyVolume::getLoDTriangleCounts(const ZyVolumeParams& params, std::int32_t* counts)
{
    static const float DETAILS[4] = {1.f, 1.5f, 2.5f, 4.f};
    for (int i = 0; i < 4; ++i)
    {
        const std::int32_t r = ZyProfile::getNumPoints(params.getProfileParams(), false, DETAILS[i]);
        const std::int32_t n = ZyPath::getNumPoints(params.getPathParams(), DETAILS[i]);
        counts[i] = 2 * r + (n - 1) * (2 * r - 2);
    }
}

std::int32_t ZyVolume::getNumTriangles(std::int32_t* vcount) const
{
    std::int32_t triangles = 0;
    std::int32_t vertices = 0;
    for (const ZyVolumeFace& face : mVolumeFaces)
    {
        triangles += face.mNumIndices / 3;
        vertices += face.mNumVertices;
    }
    if (vcount)
    {
        *vcount = vertices;
    }
    return triangles;
}

bool ZyVolumeFace::create(ZyVolume* volume, bool partialBuild)
{
    destroyOctree();
    if (mTypeMask & CAP_MASK)
    {
        return createCap(volume, partialBuild);
    }
    if (mTypeMask & (END_MASK | SIDE_MASK))
    {
        return createSide(volume, partialBuild);
    }
    ZY_ERRS() << "Unknown/uninitialized face type!" << ZY_ENDL;
    return false;
}

bool ZyVolumeFace::createCap(ZyVolume* volume, bool partialBuild)
{
    const ZyVolumeParams& params = volume->getParams();
    const ZyProfile& profile = volume->getProfile();
    const std::int32_t numPts = static_cast<std::int32_t>(profile.mProfile.size());
    const bool hollowOrOpen = (mTypeMask & (HOLLOW_MASK | OPEN_MASK)) != 0;
    std::int32_t numVerts = 0;
    std::int32_t numIndices = 0;
    if (hollowOrOpen)
    {
        numVerts = numPts;
        numIndices = 3 * numPts - 6;
    }
    else if (params.getPathParams().getBegin() == 0.f && params.getPathParams().getEnd() == 1.f &&
             params.getProfileParams().getCurveType() == ZY_PCODE_PROFILE_SQUARE &&
             params.getPathParams().getCurveType() == ZY_PCODE_PATH_LINE)
    {
        return createUnCutCubeCap(volume, partialBuild);
    }
    else
    {
        numVerts = numPts + 1;
        numIndices = 3 * numPts - 3;
    }
    resizeVertices(numVerts);
    resizeIndices(std::max(numIndices, 0));
    if (mNumVertices < numVerts)
    {
        return true;
    }

    const ZyAlignedArray<ZyVector4a, 64>& mesh = volume->getMesh();
    const std::int32_t source =
        (mTypeMask & TOP_MASK) ? (volume->getPath().getPathLength() - 1) * numPts : mBeginS;
    const bool top = (mTypeMask & TOP_MASK) != 0;
    const ZyVector4a* pts = profile.mProfile.data();

    ZyVector2 tcMin;
    ZyVector2 tcMax;
    for (std::int32_t i = 0; i < numPts; ++i)
    {
        mPositions[i] = mesh[source + i];
        const float x = pts[i][0];
        const float y = pts[i][1];
        mTexCoords[i].set(x + 0.5f, top ? y + 0.5f : 0.5f - y);
        if (i == 0)
        {
            tcMin = tcMax = mTexCoords[0];
        }
        tcMin.set(std::min(tcMin.mV[0], mTexCoords[i].mV[0]), std::min(tcMin.mV[1], mTexCoords[i].mV[1]));
        tcMax.set(std::max(tcMax.mV[0], mTexCoords[i].mV[0]), std::max(tcMax.mV[1], mTexCoords[i].mV[1]));
    }
    mNumVertices = numPts;
    updateExtents();
    if (!hollowOrOpen)
    {
        mPositions[numPts] = *mCenter;
        mTexCoords[numPts].set((tcMin.mV[0] + tcMax.mV[0]) * 0.5f, (tcMin.mV[1] + tcMax.mV[1]) * 0.5f);
        mNumVertices = numVerts;
    }
    mTexCoordExtents[0] = tcMin;
    mTexCoordExtents[1] = tcMax;

    const std::int32_t v = mNumVertices;
    std::int32_t n = 0;
    auto emit = [&](std::int32_t a, std::int32_t b, std::int32_t c) {
        if (n + 3 <= mNumIndices)
        {
            mIndices[n++] = static_cast<std::uint16_t>(a);
            mIndices[n++] = static_cast<std::uint16_t>(b);
            mIndices[n++] = static_cast<std::uint16_t>(c);
        }
    };
    if (v >= 3)
    {
        if (mTypeMask & HOLLOW_MASK)
        {
            auto cross2 = [](const ZyVector4a& a, const ZyVector4a& b) { return a[0] * b[1] - b[0] * a[1]; };
            auto area = [&](const ZyVector4a& a, const ZyVector4a& b, const ZyVector4a& c) {
                return cross2(a, b) + cross2(b, c) + cross2(c, a);
            };
            auto dist3 = [](const ZyVector4a& a, const ZyVector4a& b) {
                const ZyVector4a d = a - b;
                return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
            };
            std::int32_t a = 0;
            std::int32_t b = v - 1;
            while (b - a > 1)
            {
                const ZyVector4a& p1 = pts[a];
                const ZyVector4a& p2 = pts[b];
                const ZyVector4a& pa = pts[a + 1];
                const ZyVector4a& pb = pts[b - 1];
                const bool useA = area(p1, pa, p2) >= 0.f && area(p2, pa, pb) >= 0.f;
                const bool useB = area(p2, p1, pb) >= 0.f && area(p1, pb, pa) >= 0.f;
                bool towardA = false;
                if (useA && useB)
                {
                    towardA = dist3(p2, pb) > dist3(p1, pa);
                }
                else
                {
                    towardA = useA;
                }
                if (towardA)
                {
                    top ? emit(a, a + 1, b) : emit(a, b, a + 1);
                    ++a;
                }
                else
                {
                    top ? emit(a, b - 1, b) : emit(a, b, b - 1);
                    --b;
                }
            }
        }
        else
        {
            const std::int32_t c = v - 1;
            for (std::int32_t i = 0; i < v - 2; ++i)
            {
                top ? emit(c, i, i + 1) : emit(c, i + 1, i);
            }
        }
    }

    ZyVector4a normal(0.f, 0.f, 1.f, 0.f);
    if (mNumIndices >= 3)
    {
        const ZyVector4a& q0 = mPositions[mIndices[0]];
        normal.setCross3(mPositions[mIndices[1]] - q0, mPositions[mIndices[2]] - q0);
        if (normal.getLengthSquared3() > 0.00001f)
        {
            fastNormalize3(normal);
        }
        else
        {
            normal.set(0.f, 0.f, normal[2] >= 0.f ? 1.f : -1.f, 0.f);
        }
    }
    for (std::int32_t i = 0; i < mNumVertices; ++i)
    {
        mNormals[i] = normal;
    }
    return true;
}

bool ZyVolumeFace::createUnCutCubeCap(ZyVolume* volume, bool partialBuild)
{
    const ZyProfile& profile = volume->getProfile();
    const std::int32_t numPts = static_cast<std::int32_t>(profile.mProfile.size());
    const ZyAlignedArray<ZyVector4a, 64>& mesh = volume->getMesh();
    const std::int32_t source =
        (mTypeMask & TOP_MASK) ? (volume->getPath().getPathLength() - 1) * numPts : mBeginS;
    const std::int32_t grid = (numPts - 1) / 4;
    if (grid <= 0)
    {
        resizeVertices(0);
        resizeIndices(0);
        return true;
    }
    ZyVector4a corners[4];
    ZyVector2 tc[4];
    for (int k = 0; k < 4; ++k)
    {
        corners[k] = mesh[source + k * grid];
        const ZyVector4a& p = profile.mProfile[k * grid];
        tc[k].set(p[0] + 0.5f, 0.5f - p[1]);
    }
    const bool top = (mTypeMask & TOP_MASK) != 0;
    ZyVector4a normal;
    normal.setCross3(corners[1] - corners[0], corners[2] - corners[1]);
    fastNormalize3(normal);
    if (!top)
    {
        normal.mul(-1.f);
    }
    const ZyVector2 base = top ? tc[3] : tc[0];
    const ZyVector2 axisA = (top ? tc[2] : tc[1]) - base;
    const ZyVector2 axisB = (top ? tc[0] : tc[3]) - base;

    const std::int32_t side = grid + 1;
    resizeVertices(side * side);
    if (mNumVertices < side * side)
    {
        resizeIndices(0);
        return true;
    }
    const ZyVector4a edgeA = corners[1] - corners[0];
    const ZyVector4a edgeB = corners[3] - corners[0];
    for (std::int32_t a = 0; a <= grid; ++a)
    {
        for (std::int32_t b = 0; b <= grid; ++b)
        {
            const float fa = static_cast<float>(a) / grid;
            const float fb = static_cast<float>(b) / grid;
            const std::int32_t i = a * side + b;
            mPositions[i] = corners[0] + edgeA * fa + edgeB * fb;
            mTexCoords[i] = base + axisA * fa + axisB * fb;
            mNormals[i] = normal;
        }
    }
    updateExtents();
    mTexCoordExtents[0] = mTexCoords[0];
    mTexCoordExtents[1] = mTexCoords[0];
    for (std::int32_t i = 1; i < mNumVertices; ++i)
    {
        for (int c = 0; c < 2; ++c)
        {
            mTexCoordExtents[0].mV[c] = std::min(mTexCoordExtents[0].mV[c], mTexCoords[i].mV[c]);
            mTexCoordExtents[1].mV[c] = std::max(mTexCoordExtents[1].mV[c], mTexCoords[i].mV[c]);
        }
    }

    if (partialBuild && mIndices && mNumIndices == 6 * grid * grid)
    {
        return true;
    }
    if (numPts - 1 <= 3)
    {
        resizeIndices(0);
        return true;
    }
    resizeIndices(6 * grid * grid);
    if (!mIndices)
    {
        return true;
    }
    auto vtx = [side](std::int32_t a, std::int32_t b) { return static_cast<std::uint16_t>(a * side + b); };
    std::int32_t n = 0;
    for (std::int32_t b = 0; b < grid; ++b)
    {
        for (std::int32_t a = 0; a < grid; ++a)
        {
            if (top)
            {
                const std::uint16_t ids[6] = {vtx(a, b), vtx(a + 1, b), vtx(a + 1, b + 1),
                                              vtx(a + 1, b + 1), vtx(a, b + 1), vtx(a, b)};
                std::copy(ids, ids + 6, mIndices + n);
            }
            else
            {
                const std::uint16_t ids[6] = {vtx(a, b), vtx(a, b + 1), vtx(a + 1, b + 1),
                                              vtx(a + 1, b + 1), vtx(a + 1, b), vtx(a, b)};
                std::copy(ids, ids + 6, mIndices + n);
            }
            n += 6;
        }
    }
    return true;
}

bool ZyVolumeFace::createSide(ZyVolume* volume, bool partialBuild)
{
    const ZyVolumeParams& params = volume->getParams();
    const ZyProfile& profile = volume->getProfile();
    const ZyPath& path = volume->getPath();
    const ZyAlignedArray<ZyVector4a, 64>& mesh = volume->getMesh();
    const std::int32_t numS = mNumS;
    const std::int32_t numT = mNumT;
    const std::int32_t profileTotal = static_cast<std::int32_t>(profile.mProfile.size());
    const std::uint8_t sculptFlags = params.getSculptType() & (ZY_SCULPT_FLAG_INVERT | ZY_SCULPT_FLAG_MIRROR);
    const bool flip = sculptFlags == ZY_SCULPT_FLAG_INVERT || sculptFlags == ZY_SCULPT_FLAG_MIRROR;

    const std::int32_t numVerts = numS * numT;
    const std::int32_t numQuads = std::max(numS - 1, 0) * std::max(numT - 1, 0);
    const std::int32_t numIndices = 6 * numQuads;
    bool keepIndices = partialBuild && numVerts <= mNumVertices && numIndices <= mNumIndices && mPositions;
    if (!keepIndices)
    {
        resizeVertices(numVerts);
        resizeIndices(numQuads > 0 ? numIndices : 0);
    }
    if (numVerts <= 0 || mNumVertices < numVerts)
    {
        return true;
    }

    const bool flatInner = (mTypeMask & FLAT_MASK) && (mTypeMask & INNER_MASK) && numS >= 3;
    const std::int32_t distinct = flatInner ? numS / 2 : numS;
    const ZyVector4a* pts = profile.mProfile.data();
    const float base = std::floor(pts[mBeginS][2]);
    const bool flat = (mTypeMask & FLAT_MASK) != 0;
    const float offset = flat ? base : 0.f;
    const float pastEnd = flat ? 1.f - base : 1.f;
    const ZyVector4a* meshPts = mesh.data();

    std::int32_t cur = 0;
    for (std::int32_t t = mBeginT; t < mBeginT + numT; ++t)
    {
        const float tt = path.mPath[t].mTexT;
        for (std::int32_t s = 0; s < distinct; ++s)
        {
            const std::int32_t j = mBeginS + s;
            float u = 0.f;
            if (mTypeMask & END_MASK)
            {
                u = s > 0 ? 1.f : 0.f;
            }
            else
            {
                u = j < profileTotal ? pts[j][2] - offset : pastEnd;
            }
            if (flip)
            {
                u = 1.f - u;
            }
            const std::int32_t idx = j < profileTotal ? j + profileTotal * t : j - profileTotal + profileTotal * t;
            mPositions[cur] = meshPts[idx];
            mTexCoords[cur].set(u, tt);
            ++cur;
            if (flatInner && s > 0)
            {
                mPositions[cur] = meshPts[idx];
                mTexCoords[cur].set(u, tt);
                ++cur;
            }
        }
        if (flatInner)
        {
            const std::int32_t j = mBeginS + ((mTypeMask & OPEN_MASK) ? distinct - 1 : 0);
            mPositions[cur] = meshPts[j + profileTotal * t];
            mTexCoords[cur].set(pts[j][2] - base, tt);
            ++cur;
        }
    }

    updateExtents();
    mTexCoordExtents[0] = mTexCoords[0];
    mTexCoordExtents[1] = mTexCoords[0];
    for (std::int32_t i = 1; i < mNumVertices; ++i)
    {
        for (int c = 0; c < 2; ++c)
        {
            mTexCoordExtents[0].mV[c] = std::min(mTexCoordExtents[0].mV[c], mTexCoords[i].mV[c]);
            mTexCoordExtents[1].mV[c] = std::max(mTexCoordExtents[1].mV[c], mTexCoords[i].mV[c]);
        }
    }

    if (!keepIndices && mIndices)
    {
        std::int32_t n = 0;
        for (std::int32_t t = 0; t < numT - 1; ++t)
        {
            for (std::int32_t s = 0; s < numS - 1; ++s)
            {
                const std::uint16_t k = static_cast<std::uint16_t>(s + numS * t);
                const std::uint16_t ids[6] = {k, static_cast<std::uint16_t>(k + numS + 1),
                                              static_cast<std::uint16_t>(k + numS), k,
                                              static_cast<std::uint16_t>(k + 1),
                                              static_cast<std::uint16_t>(k + numS + 1)};
                std::copy(ids, ids + 6, mIndices + n);
                n += 6;
            }
        }
    }

    // Normals: area-weighted sums of the triangle normals, left unnormalised.
    for (std::int32_t i = 0; i < mNumVertices; ++i)
    {
        mNormals[i].clear();
    }
    const std::int32_t numTriangles = mNumIndices / 3;
    try
    {
        tTriangleNormals.resize(static_cast<std::uint32_t>(numTriangles));
    }
    catch (const std::bad_alloc&)
    {
        ZY_WARNS() << "Resize of triangle_normals to " << numTriangles << " failed" << ZY_ENDL;
        return false;
    }
    ZyVector4a* triNormals = tTriangleNormals.data();
    for (std::int32_t r = 0; r < numTriangles; ++r)
    {
        const std::uint16_t* idx = mIndices + 3 * r;
        const ZyVector4a& p0 = mPositions[idx[0]];
        triNormals[r].setCross3(p0 - mPositions[idx[1]], p0 - mPositions[idx[2]]);
    }
    for (std::int32_t r = 0; r < numTriangles; ++r)
    {
        const std::uint16_t* idx = mIndices + 3 * r;
        const ZyVector4a& c = triNormals[r];
        mNormals[idx[0]].add(c);
        mNormals[idx[1]].add(c);
        mNormals[idx[2]].add(c);
        mNormals[(r & 1) ? idx[2] : idx[1]].add(c);
    }

    auto columnSeam = [&]() {
        for (std::int32_t t = 0; t < numT; ++t)
        {
            ZyVector4a& first = mNormals[t * numS];
            ZyVector4a& last = mNormals[t * numS + numS - 1];
            first.add(last);
            last = first;
        }
    };
    auto rowSeam = [&]() {
        for (std::int32_t s = 0; s < numS; ++s)
        {
            ZyVector4a& first = mNormals[s];
            ZyVector4a& last = mNormals[s + numS * (numT - 1)];
            first.add(last);
            last = first;
        }
    };
    auto poleRow = [&](std::int32_t start) {
        ZyVector4a sum = ZY_V4A_ZERO;
        for (std::int32_t s = 0; s < numS; ++s)
        {
            sum.add(mNormals[start + s]);
        }
        for (std::int32_t s = 0; s < numS; ++s)
        {
            mNormals[start + s] = sum;
        }
    };

    const std::uint8_t sculptKind = params.getSculptType() & ZY_SCULPT_TYPE_MASK;
    if (sculptKind != ZY_SCULPT_TYPE_NONE)
    {
        switch (sculptKind)
        {
        case ZY_SCULPT_TYPE_SPHERE:
            poleRow(0);
            poleRow(numS * (numT - 1));
            columnSeam();
            break;
        case ZY_SCULPT_TYPE_TORUS:
            columnSeam();
            rowSeam();
            break;
        case ZY_SCULPT_TYPE_CYLINDER:
            columnSeam();
            break;
        default:
            break;
        }
    }
    else
    {
        if (!path.isOpen())
        {
            rowSeam();
        }
        bool convergeBottom = false;
        bool convergeTop = false;
        if (numT >= 2)
        {
            convergeBottom = dist2(mPositions[0], mPositions[numS * (numT - 2)]) < 0.000001f;
            convergeTop = dist2(mPositions[numS - 1], mPositions[numS * (numT - 1) - 1]) < 0.000001f;
        }
        if (!profile.isOpen() && !convergeBottom)
        {
            columnSeam();
        }
        if (params.getPathParams().getCurveType() == ZY_PCODE_PATH_CIRCLE &&
            (params.getProfileParams().getCurveType() & ZY_PCODE_PROFILE_MASK) == ZY_PCODE_PROFILE_CIRCLE_HALF)
        {
            for (std::int32_t t = 0; t < numT; ++t)
            {
                if (convergeBottom)
                {
                    mNormals[t * numS].set(1.f, 0.f, 0.f, 0.f);
                }
                if (convergeTop)
                {
                    mNormals[t * numS + numS - 1].set(-1.f, 0.f, 0.f, 0.f);
                }
            }
        }
    }
    return true;
}

void ZyVolume::sculptGeneratePlaceholder()
{
    const std::int32_t rows = mPathp->getPathLength();
    const std::int32_t cols = static_cast<std::int32_t>(mProfilep->mProfile.size());
    ZyVector4a* mesh = mMesh.data();
    for (std::int32_t i = 0; i < rows; ++i)
    {
        for (std::int32_t j = 0; j < cols; ++j)
        {
            const double uAngle = (rows > 1 ? static_cast<double>(i) / (rows - 1) : 0.0) * 2.0 * M_PI;
            const float u = static_cast<float>(uAngle);
            const float w = static_cast<float>((cols > 1 ? static_cast<double>(j) / (cols - 1) : 0.0) * M_PI);
            mesh[i * cols + j].set(std::sin(w) * std::cos(u) * 0.3f, std::sin(w) * std::sin(u) * 0.3f,
                                   std::cos(w) * 0.3f, 0.f);
        }
    }
}

float ZyVolume::sculptSurfaceArea() const
{
    const std::int32_t rows = mPathp->getPathLength();
    const std::int32_t cols = static_cast<std::int32_t>(mProfilep->mProfile.size());
    const ZyVector4a* mesh = mMesh.data();
    float area = 0.f;
    for (std::int32_t r = 0; r < rows - 1; ++r)
    {
        for (std::int32_t c = 0; c < cols - 1; ++c)
        {
            const ZyVector4a& p00 = mesh[r * cols + c];
            const ZyVector4a& p01 = mesh[r * cols + c + 1];
            const ZyVector4a& p10 = mesh[(r + 1) * cols + c];
            const ZyVector4a& p11 = mesh[(r + 1) * cols + c + 1];
            ZyVector4a c1;
            c1.setCross3(p00 - p10, p00 - p01);
            ZyVector4a c2;
            c2.setCross3(p11 - p10, p11 - p01);
            area += 0.5f * (c1.getLength3() + c2.getLength3());
        }
    }
    return area;
}

void ZyVolume::sculptGenerateMapVertices(std::uint16_t width, std::uint16_t height, std::int8_t components,
                                         const std::uint8_t* data, std::uint8_t sculptType)
{
    const std::int32_t rows = mPathp->getPathLength();
    const std::int32_t cols = static_cast<std::int32_t>(mProfilep->mProfile.size());
    if (rows <= 0 || cols <= 0)
    {
        return;
    }
    const std::uint8_t kind = sculptType & ZY_SCULPT_TYPE_MASK;
    const bool mirror = (sculptType & ZY_SCULPT_FLAG_MIRROR) != 0;
    const bool reverse = mirror != ((sculptType & ZY_SCULPT_FLAG_INVERT) != 0);
    const bool wrapColumns =
        kind == ZY_SCULPT_TYPE_SPHERE || kind == ZY_SCULPT_TYPE_TORUS || kind == ZY_SCULPT_TYPE_CYLINDER;
    const float inv255 = 0.003921568859f;
    ZyVector4a* mesh = mMesh.data();
    for (std::int32_t i = 0; i < rows; ++i)
    {
        const float rowFrac = rows > 1 ? static_cast<float>(i) / static_cast<float>(rows - 1) : 0.f;
        std::int32_t y = static_cast<std::int32_t>(rowFrac * height);
        const bool pole = y == 0 || y == height;
        if (y == height)
        {
            y = kind == ZY_SCULPT_TYPE_TORUS ? 0 : height - 1;
        }
        for (std::int32_t j = 0; j < cols; ++j)
        {
            const std::int32_t jj = reverse ? cols - 1 - j : j;
            const float colFrac = cols > 1 ? static_cast<float>(jj) / static_cast<float>(cols - 1) : 0.f;
            std::int32_t x = static_cast<std::int32_t>(colFrac * width);
            if (x == width)
            {
                x = wrapColumns ? 0 : width - 1;
            }
            if (kind == ZY_SCULPT_TYPE_SPHERE && pole)
            {
                x = width / 2;
            }
            const std::size_t at = (static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * width) *
                                   static_cast<std::size_t>(components);
            float px = data[at] * inv255 - 0.5f;
            const float py = data[at + 1] * inv255 - 0.5f;
            const float pz = data[at + 2] * inv255 - 0.5f;
            if (mirror)
            {
                px = -px;
            }
            mesh[i * cols + j].set(px, py, pz, 0.f);
        }
    }
}

void ZyVolume::sculpt(std::uint16_t width, std::uint16_t height, std::int8_t components, const std::uint8_t* data,
                      std::int32_t sculptLevel, bool visiblePlaceholder)
{
    const bool empty = width == 0 || height == 0 || components < 3 || !data;
    const float d = mDetail;
    const std::int32_t grid = d <= 1.f ? 6 : d <= 2.f ? 8 : d <= 3.f ? 16 : 32;
    const std::int32_t budget = grid * grid;
    const float ratio = (width == 0 || height == 0) ? 1.f : static_cast<float>(width) / static_cast<float>(height);
    const std::int32_t pixels = static_cast<std::int32_t>(width) * height;
    const std::int32_t v = pixels < 4 ? budget : std::min(pixels / 4, budget);
    std::int32_t r = static_cast<std::int32_t>(std::sqrt(static_cast<float>(v) / ratio));
    if (r < 5)
        r = 4;
    std::int32_t p = v / r;
    if (p < 5)
        p = 4;
    const std::int32_t q = v / p;

    mPathp->generate(mParams.getPathParams(), d, 0, true, q);
    mProfilep->generate(mParams.getProfileParams(), mPathp->isOpen(), d, 0, true, p);
    const std::int32_t rows = mPathp->getPathLength();
    const std::int32_t cols = static_cast<std::int32_t>(mProfilep->mProfile.size());
    if (rows == 0 || cols == 0)
    {
        ZY_WARNS() << "sculpt bad mesh size " << rows << " " << cols << ZY_ENDL;
    }
    mMesh.resize(static_cast<std::uint32_t>(rows * cols));

    if (empty)
    {
        if (visiblePlaceholder)
        {
            sculptGeneratePlaceholder();
        }
        else
        {
            for (std::uint32_t i = 0; i < mMesh.size(); ++i)
            {
                mMesh.data()[i].clear();
            }
        }
    }
    else
    {
        sculptGenerateMapVertices(width, height, components, data, mParams.getSculptType());
        if (d > 1.f)
        {
            if (rows < 2 || cols < 2)
            {
                mSurfaceArea = 0.f;
                sculptGeneratePlaceholder();
            }
            else
            {
                mSurfaceArea = sculptSurfaceArea();
                if (mSurfaceArea < 0.002f || mSurfaceArea > 384.f)
                {
                    sculptGeneratePlaceholder();
                }
            }
        }
    }

    for (const ZyProfile::Face& face : mProfilep->mFaces)
    {
        mFaceMask |= face.mFaceID;
    }
    mSculptLevel = empty ? -1 : sculptLevel;
    mVolumeFaces.clear();
    createVolumeFaces();
}
