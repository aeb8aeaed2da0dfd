// Per-corner tangent frames from texture-coordinate gradients, smoothed over corners that share
// a vertex and an orientation.
#include "zytangentspace.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string_view>
#include <unordered_map>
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

constexpr std::size_t KEY_BYTES = 33;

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

    // Group the corners that share a vertex and an orientation: hash their bytes, then place
    // each group's corners next to each other in `order`.
    std::vector<int> groupOf;
    std::vector<int> groupStart;
    try
    {
        groupOf.resize(corners.size());
        std::unordered_map<std::string_view, int> groups;
        groups.reserve(corners.size());
        std::vector<char> keys(corners.size() * KEY_BYTES);
        for (std::size_t i = 0; i < corners.size(); ++i)
        {
            char* key = &keys[i * KEY_BYTES];
            const Corner& c = corners[i];
            std::memcpy(key, c.pos, 12);
            std::memcpy(key + 12, c.normal, 12);
            std::memcpy(key + 24, c.uv, 8);
            key[32] = c.flipped ? 1 : 0;
            auto [it, added] = groups.try_emplace(std::string_view(key, KEY_BYTES), static_cast<int>(groups.size()));
            groupOf[i] = it->second;
        }
        groupStart.assign(groups.size() + 1, 0);
        for (int g : groupOf)
            ++groupStart[static_cast<std::size_t>(g) + 1];
        for (std::size_t g = 1; g < groupStart.size(); ++g)
            groupStart[g] += groupStart[g - 1];
        std::vector<int> fill(groupStart.begin(), groupStart.end() - 1);
        for (std::size_t i = 0; i < corners.size(); ++i)
            order[static_cast<std::size_t>(fill[static_cast<std::size_t>(groupOf[i])]++)] = static_cast<int>(i);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }

    for (std::size_t g = 0; g + 1 < groupStart.size(); ++g)
    {
        const std::size_t first = static_cast<std::size_t>(groupStart[g]);
        const std::size_t last = static_cast<std::size_t>(groupStart[g + 1]);
        const Corner& head = corners[static_cast<std::size_t>(order[first])];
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
    }
    return true;
}
