// Comparison helpers shared by the math tests: vectors, quaternions and matrices within a
// tolerance, with readable failure messages.
#pragma once

#include "zymatrix3.h"
#include "zymatrix4.h"
#include "zyquaternion.h"
#include "zyvector3.h"

#include <gtest/gtest.h>

#include <cmath>

inline testing::AssertionResult nearVec(const ZyVector3& a, const ZyVector3& b, float tol = 1e-5f)
{
    for (int i = 0; i < 3; ++i)
    {
        if (!(std::fabs(a.mV[i] - b.mV[i]) <= tol))
        {
            return testing::AssertionFailure() << a << " != " << b;
        }
    }
    return testing::AssertionSuccess();
}

inline testing::AssertionResult nearQuat(const ZyQuaternion& a, const ZyQuaternion& b, float tol = 1e-5f)
{
    for (int i = 0; i < 4; ++i)
    {
        if (!(std::fabs(a.mQ[i] - b.mQ[i]) <= tol))
        {
            return testing::AssertionFailure() << a << " != " << b;
        }
    }
    return testing::AssertionSuccess();
}

inline testing::AssertionResult nearMat(const ZyMatrix4& a, const ZyMatrix4& b, float tol = 1e-5f)
{
    for (int i = 0; i < 16; ++i)
    {
        if (!(std::fabs(a.getF32ptr()[i] - b.getF32ptr()[i]) <= tol))
        {
            return testing::AssertionFailure() << a << " != " << b;
        }
    }
    return testing::AssertionSuccess();
}

inline testing::AssertionResult nearMat(const ZyMatrix3& a, const ZyMatrix3& b, float tol = 1e-5f)
{
    return nearMat(ZyMatrix4(a), ZyMatrix4(b), tol);
}
