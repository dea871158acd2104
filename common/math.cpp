#include "common/math.h"

#include "dat/field_list.h"

namespace marrowline {

using dat::Field;
using dat::read_f32;

namespace {
const auto kVector3Fields = std::tuple{
    Field{"x", &Vector3::x, read_f32},
    Field{"y", &Vector3::y, read_f32},
    Field{"z", &Vector3::z, read_f32}};
const auto kQuaternionFields = std::tuple{
    Field{"w", &Quaternion::w, read_f32},
    Field{"x", &Quaternion::x, read_f32},
    Field{"y", &Quaternion::y, read_f32},
    Field{"z", &Quaternion::z, read_f32}};
const auto kSphereFields = std::tuple{
    Field{"center", &Sphere::center, &Vector3::read},
    Field{"radius", &Sphere::radius, read_f32}};
}  // namespace

std::expected<Vector3, dat::RecordError> Vector3::read(dat::RecordCursor& c) {
  return dat::read_fields<Vector3>(c, "Vector3", kVector3Fields);
}
std::expected<Quaternion, dat::RecordError> Quaternion::read(dat::RecordCursor& c) {
  return dat::read_fields<Quaternion>(c, "Quaternion", kQuaternionFields);
}
std::expected<Sphere, dat::RecordError> Sphere::read(dat::RecordCursor& c) {
  return dat::read_fields<Sphere>(c, "Sphere", kSphereFields);
}

}  // namespace marrowline
