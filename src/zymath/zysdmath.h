// Conversions between the math types and their structured-data array forms, as they travel in
// settings, messages and files. Reading narrows reals to float for the float types.
#pragma once

#include "zysd.h"

class ZyVector3;
class ZyVector3d;
class ZyVector4;
class ZyQuaternion;
class ZyColor4;

ZySD zy_sd_from_vector3(const ZyVector3& v);
/// Elements start to start + 2.
ZyVector3 zy_vector3_from_sd(const ZySD& sd, int start = 0);
ZySD zy_sd_from_vector4(const ZyVector4& v);
ZyVector4 zy_vector4_from_sd(const ZySD& sd, int start = 0);
ZySD zy_sd_from_vector3d(const ZyVector3d& v);
ZyVector3d zy_vector3d_from_sd(const ZySD& sd, int start = 0);
/// [x, y, z, w].
ZySD zy_sd_from_quaternion(const ZyQuaternion& q);
/// Elements 0 to 3, not normalised.
ZyQuaternion zy_quaternion_from_sd(const ZySD& sd);
ZySD zy_sd_from_color4(const ZyColor4& c);
