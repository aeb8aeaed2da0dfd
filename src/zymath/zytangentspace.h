// ZyTangentSpace: per-corner tangent frames of a triangle mesh. Corners that share position,
// normal, texture coordinate and texture orientation get one smooth tangent; the sign says
// whether the texture is mirrored there.
#pragma once

/// What the generator reads from a mesh and where it writes each corner's tangent.
class ZyTangentSpaceMesh
{
public:
    virtual ~ZyTangentSpaceMesh() = default;
    virtual int getNumFaces() const = 0;
    virtual void getPosition(float out[3], int face, int corner) const = 0;
    virtual void getNormal(float out[3], int face, int corner) const = 0;
    virtual void getTexCoord(float out[2], int face, int corner) const = 0;
    /// Receives the unit tangent of a corner and its sign (+1 or -1).
    virtual void setTangent(const float tangent[3], float sign, int face, int corner) = 0;
};

/// Computes the tangents of every corner of a triangle mesh; false (nothing written) when the
/// working memory cannot be had.
[[nodiscard]] bool zyGenTangentSpace(ZyTangentSpaceMesh& mesh);
