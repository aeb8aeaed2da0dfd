// The procedural geometry of primitives: shape parameters, the profile swept along a path, the
// faces generated from them (caps and sides), sculpted shapes, and ray and silhouette queries.
#pragma once

#include "zyalignedarray.h"
#include "zyjointrigginginfo.h"
#include "zyrefcount.h"
#include "zyuuid.h"
#include "zyvector2.h"
#include "zyvector3.h"
#include "zyvector4a.h"

#include <cstdint>
#include <iosfwd>
#include <vector>

class ZySD;
class ZyMatrix3;
class ZyMatrix4;
class ZyVolume;
class ZyVolumeOctree;
class ZyVolumeTriangle;

// Profile shapes (low nibble of the profile curve byte) and hole shapes (high nibble).
constexpr std::uint8_t ZY_PCODE_PROFILE_MASK = 0x0f;
constexpr std::uint8_t ZY_PCODE_PROFILE_CIRCLE = 0x00;
constexpr std::uint8_t ZY_PCODE_PROFILE_SQUARE = 0x01;
constexpr std::uint8_t ZY_PCODE_PROFILE_ISOTRI = 0x02;
constexpr std::uint8_t ZY_PCODE_PROFILE_EQUALTRI = 0x03;
constexpr std::uint8_t ZY_PCODE_PROFILE_RIGHTTRI = 0x04;
constexpr std::uint8_t ZY_PCODE_PROFILE_CIRCLE_HALF = 0x05;
constexpr std::uint8_t ZY_PCODE_HOLE_MASK = 0xf0;
constexpr std::uint8_t ZY_PCODE_HOLE_SAME = 0x00;
constexpr std::uint8_t ZY_PCODE_HOLE_CIRCLE = 0x10;
constexpr std::uint8_t ZY_PCODE_HOLE_SQUARE = 0x20;
constexpr std::uint8_t ZY_PCODE_HOLE_TRIANGLE = 0x30;
// Path kinds.
constexpr std::uint8_t ZY_PCODE_PATH_LINE = 0x10;
constexpr std::uint8_t ZY_PCODE_PATH_CIRCLE = 0x20;
constexpr std::uint8_t ZY_PCODE_PATH_CIRCLE2 = 0x30;
constexpr std::uint8_t ZY_PCODE_PATH_TEST = 0x40;
constexpr std::uint8_t ZY_PCODE_PATH_FLEXIBLE = 0x80;
// Sculpt kinds (low three bits of the sculpt type) and flags.
constexpr std::uint8_t ZY_SCULPT_TYPE_NONE = 0;
constexpr std::uint8_t ZY_SCULPT_TYPE_SPHERE = 1;
constexpr std::uint8_t ZY_SCULPT_TYPE_TORUS = 2;
constexpr std::uint8_t ZY_SCULPT_TYPE_PLANE = 3;
constexpr std::uint8_t ZY_SCULPT_TYPE_CYLINDER = 4;
constexpr std::uint8_t ZY_SCULPT_TYPE_MESH = 5;
constexpr std::uint8_t ZY_SCULPT_TYPE_MASK = 7;
constexpr std::uint8_t ZY_SCULPT_FLAG_INVERT = 0x40;
constexpr std::uint8_t ZY_SCULPT_FLAG_MIRROR = 0x80;

/// The cross-section outline of a primitive.
class ZyProfileParams
{
public:
    ZyProfileParams() = default;
    ZyProfileParams(std::uint8_t curve, float begin, float end, float hollow)
        : mCurveType(curve), mBegin(begin), mEnd(end), mHollow(hollow)
    {
    }

    std::uint8_t getCurveType() const { return mCurveType; }
    float getBegin() const { return mBegin; }
    float getEnd() const { return mEnd; }
    float getHollow() const { return mHollow; }
    void setCurveType(std::uint8_t type) { mCurveType = type; }
    /// Stores the begin quantised to five decimals (1 or more becomes 0).
    void setBegin(float begin);
    /// Stores the end quantised to five decimals (0 or less becomes 1).
    void setEnd(float end);
    /// Stores the hollow quantised to five decimals.
    void setHollow(float hollow);

    ZySD asZySD() const;
    [[nodiscard]] bool fromZySD(const ZySD& sd);

    std::uint8_t mCurveType = ZY_PCODE_PROFILE_SQUARE;
    float mBegin = 0.f;
    float mEnd = 1.f;
    float mHollow = 0.f;
    std::uint32_t mCRC = 0; // spare word: never compared nor serialised
};

/// The sweep along which the profile is extruded.
class ZyPathParams
{
public:
    ZyPathParams() = default;

    std::uint8_t getCurveType() const { return mCurveType; }
    float getBegin() const { return mBegin; }
    float getEnd() const { return mEnd; }
    const ZyVector2& getScale() const { return mScale; }
    float getScaleX() const { return mScale.mV[0]; }
    float getScaleY() const { return mScale.mV[1]; }
    const ZyVector2& getShear() const { return mShear; }
    float getShearX() const { return mShear.mV[0]; }
    float getShearY() const { return mShear.mV[1]; }
    float getTwistBegin() const { return mTwistBegin; }
    float getTwistEnd() const { return mTwistEnd; }
    float getTwist() const { return mTwistEnd; }
    float getRadiusOffset() const { return mRadiusOffset; }
    const ZyVector2& getTaper() const { return mTaper; }
    float getTaperX() const { return mTaper.mV[0]; }
    float getTaperY() const { return mTaper.mV[1]; }
    float getRevolutions() const { return mRevolutions; }
    float getSkew() const { return mSkew; }

    void setCurveType(std::uint8_t type) { mCurveType = type; }
    void setBegin(float v) { mBegin = v; }
    void setEnd(float v) { mEnd = v; }
    void setScale(float x, float y) { mScale.set(x, y); }
    void setShear(float x, float y) { mShear.set(x, y); }
    void setTwistBegin(float v) { mTwistBegin = v; }
    void setTwistEnd(float v) { mTwistEnd = v; }
    void setRadiusOffset(float v) { mRadiusOffset = v; }
    void setTaper(float x, float y) { mTaper.set(x, y); }
    void setRevolutions(float v) { mRevolutions = v; }
    void setSkew(float v) { mSkew = v; }

    /// Size factors at the start of a straight path.
    ZyVector2 getBeginScale() const;
    /// Size factors at the end of a straight path.
    ZyVector2 getEndScale() const;

    bool operator==(const ZyPathParams& o) const;
    bool operator!=(const ZyPathParams& o) const { return !(*this == o); }
    bool operator<(const ZyPathParams& o) const;

    ZySD asZySD() const;
    [[nodiscard]] bool fromZySD(const ZySD& sd);

    std::uint8_t mCurveType = ZY_PCODE_PATH_LINE;
    float mBegin = 0.f;
    float mEnd = 1.f;
    ZyVector2 mScale{1.f, 1.f};
    ZyVector2 mShear{0.f, 0.f};
    float mTwistBegin = 0.f;
    float mTwistEnd = 0.f;
    float mRadiusOffset = 0.f;
    ZyVector2 mTaper{0.f, 0.f};
    float mRevolutions = 1.f;
    float mSkew = 0.f;
    std::uint32_t mCRC = 0; // spare word: never compared nor serialised
};

std::ostream& operator<<(std::ostream& s, const ZyPathParams& params);

/// The complete parametric description of a primitive's shape.
class ZyVolumeParams
{
public:
    ZyVolumeParams() = default;
    ZyVolumeParams(const ZyProfileParams& profile, const ZyPathParams& path, const ZyUUID& sculptID = ZyUUID::null,
                   std::uint8_t sculptType = 0)
        : mProfileParams(profile), mPathParams(path), mSculptID(sculptID), mSculptType(sculptType)
    {
    }

    const ZyProfileParams& getProfileParams() const { return mProfileParams; }
    const ZyPathParams& getPathParams() const { return mPathParams; }
    ZyProfileParams& getProfileParams() { return mProfileParams; }
    ZyPathParams& getPathParams() { return mPathParams; }
    const ZyUUID& getSculptID() const { return mSculptID; }
    std::uint8_t getSculptType() const { return mSculptType; }

    // The setters repair out-of-range values and return false when they had to.
    [[nodiscard]] bool setType(std::uint8_t profile, std::uint8_t path);
    [[nodiscard]] bool setBeginAndEndS(float begin, float end);
    [[nodiscard]] bool setBeginAndEndT(float begin, float end);
    [[nodiscard]] bool setHollow(float hollow);
    [[nodiscard]] bool setTwistBegin(float twist);
    [[nodiscard]] bool setTwistEnd(float twist);
    [[nodiscard]] bool setRatio(float x, float y);
    [[nodiscard]] bool setShear(float x, float y);
    [[nodiscard]] bool setTaperX(float taper);
    [[nodiscard]] bool setTaperY(float taper);
    [[nodiscard]] bool setRevolutions(float revolutions);
    [[nodiscard]] bool setRadiusOffset(float offset);
    [[nodiscard]] bool setSkew(float skew);
    [[nodiscard]] bool setSculptID(const ZyUUID& id, std::uint8_t type);

    bool isSculpt() const { return (mSculptType & ZY_SCULPT_TYPE_MASK) != ZY_SCULPT_TYPE_NONE; }
    bool isMeshSculpt() const { return (mSculptType & ZY_SCULPT_TYPE_MASK) == ZY_SCULPT_TYPE_MESH; }
    /// Whether the generated shape is convex.
    bool isConvex() const;

    bool operator==(const ZyVolumeParams& o) const;
    bool operator!=(const ZyVolumeParams& o) const { return !(*this == o); }
    bool operator<(const ZyVolumeParams& o) const;

    ZySD asZySD() const;
    [[nodiscard]] bool fromZySD(const ZySD& sd);

    ZyProfileParams mProfileParams;
    ZyPathParams mPathParams;
    ZyUUID mSculptID;
    std::uint8_t mSculptType = 0;
};

std::ostream& operator<<(std::ostream& s, const ZyVolumeParams& params);

/// The outline of a primitive: points with a texture parameter, and runs of them that become faces.
class ZyProfile
{
public:
    struct Face
    {
        std::int32_t mIndex = 0;
        std::int32_t mCount = 0;
        float mScaleU = 0.f;
        bool mCap = false;
        bool mFlat = false;
        std::uint16_t mFaceID = 0;
    };

    ZyProfile() = default;
    ZyProfile(const ZyProfile&) = delete;
    ZyProfile& operator=(const ZyProfile&) = delete;

    /// Regenerates the points when dirty or sculpted; true when it did.
    bool generate(const ZyProfileParams& params, bool pathOpen, float detail = 1.f, std::int32_t split = 0,
                  bool isSculpted = false, std::int32_t sculptSize = 0);
    /// The point count the round shapes would produce, split points not counted.
    static std::int32_t getNumPoints(const ZyProfileParams& params, bool pathOpen, float detail = 1.f,
                                     std::int32_t split = 0, bool isSculpted = false, std::int32_t sculptSize = 0);

    bool isFlat(int face) const { return mFaces[face].mCount == 2; }
    bool isOpen() const { return mOpen; }
    bool isConcave() const { return mConcave; }
    void setDirty() { mDirty = true; }
    bool isDirty() const { return mDirty; }
    std::int32_t getTotal() const { return mTotal; }
    std::int32_t getTotalOut() const { return mTotalOut; }
    std::int32_t numFaces() const { return static_cast<std::int32_t>(mFaces.size()); }
    const Face& getFace(int i) const { return mFaces[i]; }

    void genNGon(const ZyProfileParams& params, std::int32_t sides, float offset = 0.f, float angScale = 1.f,
                 std::int32_t split = 0);
    Face* addHole(const ZyProfileParams& params, bool flat, float sides, float offset, float boxScale,
                  float angScale, std::int32_t split);
    Face* addCap(std::int16_t faceID);
    Face* addFace(std::int32_t index, std::int32_t count, float scaleU, std::int16_t faceID, bool flat);

    ZyAlignedArray<ZyVector4a, 64> mProfile;
    std::vector<Face> mFaces;

private:
    bool mOpen = false;
    bool mConcave = false;
    bool mDirty = true;
    std::int32_t mTotalOut = 0;
    std::int32_t mTotal = 2;
};

/// The sweep of a primitive: rotated, scaled and placed copies of the profile.
class ZyPath
{
public:
    struct alignas(16) PathPt
    {
        ZyVector4a mRot[4];
        ZyVector4a mPos;
        ZyVector4a mScale;
        float mTexT = 0.f;
    };

    ZyPath() = default;
    virtual ~ZyPath() = default;
    ZyPath(const ZyPath&) = delete;
    ZyPath& operator=(const ZyPath&) = delete;

    /// Regenerates the points when dirty or sculpted; true when it did.
    virtual bool generate(const ZyPathParams& params, float detail = 1.f, std::int32_t split = 0,
                          bool isSculpted = false, std::int32_t sculptSize = 0);
    static std::int32_t getNumPoints(const ZyPathParams& params, float detail);
    /// Builds a circular path of the given number of sides; returns the point count.
    std::int32_t genNGon(const ZyPathParams& params, std::int32_t sides);

    bool isOpen() const { return mOpen; }
    void setDirty() { mDirty = true; }
    bool isDirty() const { return mDirty; }
    std::int32_t getPathLength() const { return static_cast<std::int32_t>(mPath.size()); }
    void resizePath(std::int32_t length) { mPath.resize(static_cast<std::uint32_t>(length)); }
    float getStep() const { return mStep; }

    ZyAlignedArray<PathPt, 64> mPath;

protected:
    bool mOpen = false;
    std::int32_t mTotal = 0;
    bool mDirty = true;
    float mStep = 1.f;
};

/// A path whose points the flexible-object simulation writes.
class ZyDynamicPath : public ZyPath
{
public:
    bool generate(const ZyPathParams& params, float detail = 1.f, std::int32_t split = 0, bool isSculpted = false,
                  std::int32_t sculptSize = 0) override;
};

/// One face of a volume: a self-contained indexed triangle mesh with extents and, on demand, a
/// triangle octree for picking.
class alignas(16) ZyVolumeFace
{
public:
    // Kinds of face (the type mask).
    enum
    {
        SINGLE_MASK = 0x0001,
        CAP_MASK = 0x0002,
        END_MASK = 0x0004,
        SIDE_MASK = 0x0008,
        INNER_MASK = 0x0010,
        OUTER_MASK = 0x0020,
        HOLLOW_MASK = 0x0040,
        OPEN_MASK = 0x0080,
        FLAT_MASK = 0x0100,
        TOP_MASK = 0x0200,
        BOTTOM_MASK = 0x0400
    };

    /// A vertex built outside a face.
    class VertexData
    {
    public:
        VertexData();
        VertexData(const VertexData& rhs);
        VertexData& operator=(const VertexData& rhs);
        ~VertexData();

        const ZyVector4a& getPosition() const { return mData[0]; }
        const ZyVector4a& getNormal() const { return mData[1]; }
        void setPosition(const ZyVector4a& pos) { mData[0] = pos; }
        void setNormal(const ZyVector4a& norm) { mData[1] = norm; }
        bool operator<(const VertexData& rhs) const;

        ZyVector2 mTexCoord{0.f, 0.f};

    private:
        ZyVector4a* mData = nullptr;
    };

    /// A vertex kept while welding, with the index it received.
    class VertexMapData : public VertexData
    {
    public:
        /// Positions and normals within 0.00001, texture coordinates exactly equal.
        bool operator==(const VertexData& rhs) const;
        struct ComparePosition
        {
            bool operator()(const ZyVector3& a, const ZyVector3& b) const;
        };
        std::uint16_t mIndex = 0;
    };

    ZyVolumeFace();
    ZyVolumeFace(const ZyVolumeFace& src);
    ZyVolumeFace& operator=(const ZyVolumeFace& rhs);
    ~ZyVolumeFace();

    /// Fills the face from the volume's mesh by its kind; true on success.
    bool create(ZyVolume* volume, bool partialBuild = false);
    bool createCap(ZyVolume* volume, bool partialBuild = false);
    bool createUnCutCubeCap(ZyVolume* volume, bool partialBuild = false);
    bool createSide(ZyVolume* volume, bool partialBuild = false);

    void freeData();
    /// Reallocates the vertex block for n vertices (contents undefined); drops the tangents.
    void resizeVertices(std::int32_t numVerts);
    void resizeIndices(std::int32_t numIndices);
    void allocateTangents(std::int32_t numVerts);

    /// Builds the triangle octree for picking, unless there is one.
    void createOctree(float radiusFactor = 0.25f, const ZyVector4a& center = ZyVector4a(0.f, 0.f, 0.f, 0.f),
                      const ZyVector4a& halfSize = ZyVector4a(0.5f, 0.5f, 0.5f, 0.f));
    const ZyVolumeOctree* getOctree() const { return mOctree; }
    void destroyOctree();

    /// Gives the face tangents (per corner, then welded), then reorders its triangles for the
    /// vertex cache. False when the working memory for tangents could not be had: the face then
    /// keeps its vertices, gets no tangents, and its triangles are still reordered.
    bool cacheOptimize(bool withTangents = true);

    /// Welds vertices with equal positions and texture coordinates whose normals agree (exactly
    /// when cutoff > 1, else within that cosine).
    void optimize(float cutoff = 2.f);
    /// Welds exactly equal vertices.
    void remap();
    void pushVertex(const ZyVector4a& pos, const ZyVector4a& norm, const ZyVector2& tc);
    void fillFromLegacyData(const std::vector<VertexData>& vertices, const std::vector<std::uint16_t>& indices);

    /// Gives the face per-vertex tangents (w the handedness) from its normals and texture
    /// coordinates, normalising the normals; nothing when it has tangents already.
    void createTangents();

    /// Fills the neighbour table (three entries per triangle, -1 at a border) of a generated face.
    void generateSilhouetteEdge(const ZyVolume* volume, std::vector<std::int32_t>& edge) const;

    std::int32_t mID = 0;
    std::uint32_t mTypeMask = 0;
    std::int32_t mBeginS = 0;
    std::int32_t mBeginT = 0;
    std::int32_t mNumS = 0;
    std::int32_t mNumT = 0;
    ZyVector4a* mExtents = nullptr; // minimum, maximum, centre
    ZyVector4a* mCenter = nullptr;
    ZyVector2 mTexCoordExtents[2];
    std::int32_t mNumVertices = 0;
    std::int32_t mNumAllocatedVertices = 0;
    std::int32_t mNumIndices = 0;
    ZyVector4a* mPositions = nullptr;
    ZyVector4a* mNormals = nullptr;
    ZyVector4a* mTangents = nullptr;
    ZyVector2* mTexCoords = nullptr;
    std::uint16_t* mIndices = nullptr;
    ZyVector4a* mWeights = nullptr;
    bool mWeightsScrubbed = false;
    bool mOptimized = false;
    ZyVector3 mNormalizedScale{1.f, 1.f, 1.f};
    /// Per-joint rigged extents, filled by the skinning code; stale once the vertices change.
    ZyJointRiggingInfoTab mJointRiggingInfoTab;

private:
    friend class ZyVolume;
    void freeVertexBlock();
    /// Computes the position extents and centre over the vertices in use.
    void updateExtents();

    std::int32_t mIndexCapacity = 0;
    ZyVolumeOctree* mOctree = nullptr;
    ZyVolumeTriangle* mOctreeTriangles = nullptr;
    std::int32_t mOctreeTriangleCount = 0;
};

/// The generated geometry of one primitive at one detail level.
class ZyVolume : public ZyRefCount
{
public:
    ZyVolume(const ZyVolumeParams& params, float detail, bool generateSingleFace = false, bool isUnique = false);
    ZyVolume(const ZyVolume&) = delete;
    ZyVolume& operator=(const ZyVolume&) = delete;

    /// Regenerates profile, path and mesh when needed; true when anything was regenerated.
    bool generate();
    void createVolumeFaces();
    void regen();
    void resizePath(std::int32_t length);

    void copyFacesTo(std::vector<ZyVolumeFace>& faces) const;
    void copyFacesFrom(const std::vector<ZyVolumeFace>& faces);
    void copyVolumeFaces(const ZyVolume* volume);

    const ZyVolumeParams& getParams() const { return mParams; }
    float getDetail() const { return mDetail; }
    bool isUnique() const { return mUnique; }
    std::int32_t getSculptLevel() const { return mSculptLevel; }
    void setSculptLevel(std::int32_t level) { mSculptLevel = level; }
    float getSurfaceArea() const { return mSurfaceArea; }
    std::uint32_t getFaceMask() const { return mFaceMask; }
    const ZyVector3& getLODScaleBias() const { return mLODScaleBias; }
    const ZyProfile& getProfile() const { return *mProfilep; }
    ZyPath& getPath() const { return *mPathp; }
    const ZyAlignedArray<ZyVector4a, 64>& getMesh() const { return mMesh; }
    const ZyVector4a* getMeshPt(std::uint32_t i) const { return i < mMesh.size() ? mMesh.data() + i : nullptr; }

    std::int32_t getNumFaces() const;
    std::int32_t getNumVolumeFaces() const { return static_cast<std::int32_t>(mVolumeFaces.size()); }
    ZyVolumeFace& getVolumeFace(int f) { return mVolumeFaces[f]; }
    const ZyVolumeFace& getVolumeFace(int f) const { return mVolumeFaces[f]; }

    static void getLoDTriangleCounts(const ZyVolumeParams& params, std::int32_t* counts);
    std::int32_t getNumTriangles(std::int32_t* vcount = nullptr) const;

    /// Builds the mesh and faces from a decoded sculpt image (an empty one gives a placeholder).
    void sculpt(std::uint16_t width, std::uint16_t height, std::int8_t components, const std::uint8_t* data,
                std::int32_t sculptLevel, bool visiblePlaceholder);
    void sculptGenerateMapVertices(std::uint16_t width, std::uint16_t height, std::int8_t components,
                                   const std::uint8_t* data, std::uint8_t sculptType);

    /// The face first hit by the segment start-end (or -1), with the point, texture coordinate,
    /// normal and tangent there.
    std::int32_t lineSegmentIntersect(const ZyVector4a& start, const ZyVector4a& end, std::int32_t face = -1,
                                      ZyVector4a* intersection = nullptr, ZyVector2* texCoord = nullptr,
                                      ZyVector4a* normal = nullptr, ZyVector4a* tangent = nullptr) const;
    /// Rebuilds the faces from a compressed level-of-detail block of a mesh asset; true when it
    /// held at least one face.
    [[nodiscard]] bool unpackVolumeFaces(std::istream& is, std::int32_t size);
    [[nodiscard]] bool unpackVolumeFaces(const std::uint8_t* in, std::int32_t size);
    /// Gives a face tangents if it has none.
    void genTangents(std::int32_t face);

    /// The outline edges of the selected faces seen from the view point: two vertices and two
    /// normals per edge.
    void generateSilhouetteVertices(std::vector<ZyVector3>& vertices, std::vector<ZyVector3>& normals,
                                    const ZyVector3& view, const ZyMatrix4& mat, const ZyMatrix3& normMat,
                                    std::int32_t faceMask);

    virtual void setMeshAssetLoaded(bool loaded);
    virtual bool isMeshAssetLoaded() const { return mIsMeshAssetLoaded; }
    virtual void setMeshAssetUnavaliable(bool unavailable);
    virtual bool isMeshAssetUnavaliable() const { return mIsMeshAssetUnavaliable; }

protected:
    ~ZyVolume() override;

private:
    [[nodiscard]] bool unpackVolumeFacesInternal(const ZySD& mdl);
    void sculptGeneratePlaceholder();
    float sculptSurfaceArea() const;

    std::uint32_t mFaceMask = 0;
    ZyVector3 mLODScaleBias{1.f, 1.f, 1.f};
    bool mUnique;
    float mDetail;
    std::int32_t mSculptLevel = -2;
    float mSurfaceArea = 1.f;
    bool mIsMeshAssetLoaded = false;
    bool mIsMeshAssetUnavaliable = false;
    const ZyVolumeParams mParams;
    ZyPath* mPathp = nullptr;
    ZyProfile* mProfilep = nullptr;
    ZyAlignedArray<ZyVector4a, 64> mMesh;
    bool mGenerateSingleFace;
    // Faces live in a vector of aligned records; mutable so const queries can build octrees on
    // first use.
    mutable std::vector<ZyVolumeFace> mVolumeFaces;
    ZyVector4a* mHullPoints = nullptr;
    std::uint16_t* mHullIndices = nullptr;
    std::int32_t mNumHullPoints = 0;
    std::int32_t mNumHullIndices = 0;
};

/// Per-vertex tangents from the texture-coordinate gradients of the triangles around each vertex,
/// made orthogonal to the normal; w is the handedness.
void ZyCalculateTangentArray(std::uint32_t vertexCount, const ZyVector4a* vertex, const ZyVector4a* normal,
                             const ZyVector2* texcoord, std::uint32_t triangleCount, const std::uint16_t* indexArray,
                             ZyVector4a* tangent);

/// One-sided ray-triangle test: on a hit gives the barycentric weights a (of vertex 1), b (of
/// vertex 2) and the distance t in units of the direction.
bool ZyTriangleRayIntersect(const ZyVector4a& v0, const ZyVector4a& v1, const ZyVector4a& v2,
                            const ZyVector4a& orig, const ZyVector4a& dir, float& a, float& b, float& t);
