/*
 * Builds and inverts 4x4 transform matrices from angles in degrees, a translation and a scale. TRS
 * starts from Rotation, or from a default matrix when the angles equal a default Vec3, and works
 * scale and translation into it. Translation sits in column 3, so points are column vectors and
 * the rightmost factor of a product acts first. A default Mat4 must be the identity: Rotation
 * overwrites only four entries of each factor, and Inverse returns one when it cannot divide.
 */
#include "platform/engine/Math.h"

namespace bt {

Mat4 Mat4::Rotation(Vec3 e) {
  const float d = kPi / 180.0f;
  const float cx = std::cos(e.x * d), sx = std::sin(e.x * d);
  const float cy = std::cos(e.y * d), sy = std::sin(e.y * d);
  const float cz = std::cos(e.z * d), sz = std::sin(e.z * d);
  Mat4 rx, ry, rz;
  rx.at(1, 1) = cx;
  rx.at(1, 2) = -sx;
  rx.at(2, 1) = sx;
  rx.at(2, 2) = cx;
  ry.at(0, 0) = cy;
  ry.at(0, 2) = sy;
  ry.at(2, 0) = -sy;
  ry.at(2, 2) = cy;
  rz.at(0, 0) = cz;
  rz.at(0, 1) = -sz;
  rz.at(1, 0) = sz;
  rz.at(1, 1) = cz;
  // Turns about z first, then x, then y. Matrix products do not commute, so another order can
  // change the result as soon as two angles are non-zero.
  return ry * rx * rz;
}

Mat4 Mat4::TRS(Vec3 t, Vec3 e, Vec3 s) {
  Mat4 r = (e == Vec3{}) ? Mat4{} : Rotation(e);
  // Scaling the columns equals multiplying by a scale matrix on the right, so scale acts before
  // rotation. Column 3 is set afterwards and stays unscaled: with s.x = 2, t.x = 5 and no
  // rotation, x = 1 lands at 1 * 2 + 5 = 7.
  for (int row = 0; row < 3; ++row) {
    r.at(row, 0) *= s.x;
    r.at(row, 1) *= s.y;
    r.at(row, 2) *= s.z;
  }
  r.at(0, 3) = t.x;
  r.at(1, 3) = t.y;
  r.at(2, 3) = t.z;
  return r;
}

Mat4 Mat4::Inverse() const {
  // General 4x4 inverse by cofactors; transforms here are affine but may carry zero scale, which yields identity.
  const float* a = m;
  // Holds the transposed cofactors, not yet divided by the determinant. The formulas suit
  // row-major and column-major storage alike, since transposing a matrix also transposes its
  // inverse.
  float inv[16];
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
           a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
            a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
           a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] + a[13] * a[2] * a[7] -
           a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] - a[9] * a[2] * a[7] +
           a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] + a[8] * a[2] * a[7] -
           a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] - a[8] * a[1] * a[7] +
            a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] -
            a[8] * a[2] * a[5];
  // Expands along a[0] to a[3] with cofactors already computed. For a diagonal of 2, 4, 5, 1,
  // inv[0] is 20 and det is 40, so r.m[0] becomes 0.5.
  float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  Mat4 r;
  // Only an exact zero counts as singular. A uniform scale of 0.01 has a determinant near 0.000001
  // and is still inverted, which a tolerance could prevent.
  if (det == 0) return r;
  det = 1.0f / det;
  for (int i = 0; i < 16; ++i) r.m[i] = inv[i] * det;
  return r;
}

}  // namespace bt
