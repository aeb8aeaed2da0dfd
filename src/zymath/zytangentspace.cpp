// Per-corner tangent frames from texture-coordinate gradients, smoothed over corners that share
// a vertex and an orientation.
#include "zytangentspace.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace
{
struct Corner
{
    float pos[3];
    float normal[3];
    float uv[2];
    float sdir[3];
    float tdir[3];
    float weight;
    bool flipped;
};

bool sameVertex(const Corner& a, const Corner& b)
{
    return std::memcmp(a.pos, b.pos, sizeof a.pos) == 0 && std::memcmp(a.normal, b.normal, sizeof a.normal) == 0 &&
           std::memcmp(a.uv, b.uv, sizeof a.uv) == 0 && a.flipped == b.flipped;
}

bool lessVertex(const Corner& a, const Corner& b)
{
    const float ka[9] = {a.pos[0], a.pos[1], a.pos[2], a.normal[0], a.normal[1], a.normal[2], a.uv[0], a.uv[1],
                         a.flipped ? 1.f : 0.f};
    const float kb[9] = {b.pos[0], b.pos[1], b.pos[2], b.normal[0], b.normal[1], b.normal[2], b.uv[0], b.uv[1],
                         b.flipped ? 1.f : 0.f};
    return std::lexicographical_compare(ka, ka + 9, kb, kb + 9);
}

float dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void cross3(float* out, const float* a, const float* b)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

/// Angle of the triangle at corner p between the edges to q and r.
float cornerAngle(const float* p, const float* q, const float* r)
{
    float e1[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
    float e2[3] = {r[0] - p[0], r[1] - p[1], r[2] - p[2]};
    const float l = std::sqrt(dot3(e1, e1) * dot3(e2, e2));
    if (l <= 0.f)
    {
        return 0.f;
    }
    return std::acos(std::clamp(dot3(e1, e2) / l, -1.f, 1.f));
}
} // namespace

bool zyGenTangentSpace(ZyTangentSpaceMesh& mesh)
{
    const int numFaces = mesh.getNumFaces();
    if (numFaces <= 0)
    {
        return true;
    }
    std::vector<Corner> corners;
    std::vector<int> order;
    try
    {
        corners.resize(static_cast<std::size_t>(numFaces) * 3);
        order.resize(corners.size());
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }

    for (int f = 0; f < numFaces; ++f)
    {
        Corner* c = &corners[static_cast<std::size_t>(f) * 3];
        for (int k = 0; k < 3; ++k)
        {
            mesh.getPosition(c[k].pos, f, k);
            mesh.getNormal(c[k].normal, f, k);
            mesh.getTexCoord(c[k].uv, f, k);
        }
        const float e1[3] = {c[1].pos[0] - c[0].pos[0], c[1].pos[1] - c[0].pos[1], c[1].pos[2] - c[0].pos[2]};
        const float e2[3] = {c[2].pos[0] - c[0].pos[0], c[2].pos[1] - c[0].pos[1], c[2].pos[2] - c[0].pos[2]};
        const float s1 = c[1].uv[0] - c[0].uv[0];
        const float s2 = c[2].uv[0] - c[0].uv[0];
        const float t1 = c[1].uv[1] - c[0].uv[1];
        const float t2 = c[2].uv[1] - c[0].uv[1];
        const float d = s1 * t2 - s2 * t1;
        const float r = std::fabs(d) > 1e-20f ? 1.f / d : 0.f;
        float sdir[3];
        float tdir[3];
        for (int i = 0; i < 3; ++i)
        {
            sdir[i] = (t2 * e1[i] - t1 * e2[i]) * r;
            tdir[i] = (s1 * e2[i] - s2 * e1[i]) * r;
        }
        // Unit directions: a corner's share is weighted by its angle, not by the triangle's
        // texture density.
        const float ls = std::sqrt(dot3(sdir, sdir));
        const float lt = std::sqrt(dot3(tdir, tdir));
        for (int i = 0; i < 3; ++i)
        {
            sdir[i] = ls > 0.f ? sdir[i] / ls : 0.f;
            tdir[i] = lt > 0.f ? tdir[i] / lt : 0.f;
        }
        for (int k = 0; k < 3; ++k)
        {
            std::memcpy(c[k].sdir, sdir, sizeof sdir);
            std::memcpy(c[k].tdir, tdir, sizeof tdir);
            c[k].flipped = d < 0.f;
            c[k].weight = cornerAngle(c[k].pos, c[(k + 1) % 3].pos, c[(k + 2) % 3].pos);
        }
    }

    for (std::size_t i = 0; i < order.size(); ++i)
    {
        order[i] = static_cast<int>(i);
    }
    std::sort(order.begin(), order.end(),
              [&corners](int a, int b) { return lessVertex(corners[static_cast<std::size_t>(a)],
                                                           corners[static_cast<std::size_t>(b)]); });

    std::size_t first = 0;
    while (first < order.size())
    {
        const Corner& head = corners[static_cast<std::size_t>(order[first])];
        std::size_t last = first + 1;
        while (last < order.size() && sameVertex(head, corners[static_cast<std::size_t>(order[last])]))
        {
            ++last;
        }
        float s[3] = {0.f, 0.f, 0.f};
        float t[3] = {0.f, 0.f, 0.f};
        for (std::size_t i = first; i < last; ++i)
        {
            const Corner& c = corners[static_cast<std::size_t>(order[i])];
            for (int a = 0; a < 3; ++a)
            {
                s[a] += c.sdir[a] * c.weight;
                t[a] += c.tdir[a] * c.weight;
            }
        }
        float n[3];
        std::memcpy(n, head.normal, sizeof n);
        const float nl = std::sqrt(dot3(n, n));
        if (nl > 0.f)
        {
            for (float& v : n)
                v /= nl;
        }
        const float nd = dot3(n, s);
        float tangent[3] = {s[0] - n[0] * nd, s[1] - n[1] * nd, s[2] - n[2] * nd};
        float len = std::sqrt(dot3(tangent, tangent));
        if (!(len > 1e-12f))
        {
            // No usable texture gradient: any direction across the normal will do.
            const float axis[3] = {std::fabs(n[0]) < 0.9f ? 1.f : 0.f, std::fabs(n[0]) < 0.9f ? 0.f : 1.f, 0.f};
            const float ad = dot3(n, axis);
            for (int a = 0; a < 3; ++a)
                tangent[a] = axis[a] - n[a] * ad;
            len = std::sqrt(dot3(tangent, tangent));
        }
        for (float& v : tangent)
            v /= len;
        float bitangent[3];
        cross3(bitangent, n, tangent);
        float sign = dot3(bitangent, t) < 0.f ? -1.f : 1.f;
        if (dot3(t, t) == 0.f)
        {
            sign = head.flipped ? -1.f : 1.f;
        }
        for (std::size_t i = first; i < last; ++i)
        {
            const int corner = order[i];
            mesh.setTangent(tangent, sign, corner / 3, corner % 3);
        }
        first = last;
    }
    return true;
}
