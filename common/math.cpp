/*
 * Reads the shared geometric values by declaring each as a field list handed to read_fields, so a
 * short record names the failing field and the position returns to the structure's start. Tuple
 * order is file order, so a Quaternion reads w first. Sphere nests Vector3::read, so a short
 * centre carries both a Vector3 frame and a Sphere "center" frame.
 */
#include "common/math.h"

#include "common/field_list.h"

namespace marrowline {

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

std::expected<Vector3, RecordError> Vector3::read(RecordCursor& c) {
  return read_fields<Vector3>(c, "Vector3", kVector3Fields);
}
std::expected<Quaternion, RecordError> Quaternion::read(RecordCursor& c) {
  return read_fields<Quaternion>(c, "Quaternion", kQuaternionFields);
}
std::expected<Sphere, RecordError> Sphere::read(RecordCursor& c) {
  return read_fields<Sphere>(c, "Sphere", kSphereFields);
}

}  // namespace marrowline
