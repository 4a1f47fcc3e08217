// The texts the math value types print and raise with, chosen once here so
// every type formats alike. Composite format texts receive the components in
// declaration order; ToString(format) forms format each component first and
// place the strings into the same text.
#pragma once

// Components.
inline constexpr const char* kVector2Text = "({0}, {1})";
inline constexpr const char* kVector3Text = "({0}, {1}, {2})";
// Vector4 and Quaternion.
inline constexpr const char* kVector4Text = "({0}, {1}, {2}, {3})";
// Sixteen elements, row by row: e00 e01 e02 e03, e10 ...
inline constexpr const char* kMatrix4x4Text = "{0}\t{1}\t{2}\t{3}\n"
                                              "{4}\t{5}\t{6}\t{7}\n"
                                              "{8}\t{9}\t{10}\t{11}\n"
                                              "{12}\t{13}\t{14}\t{15}\n";
// Centre and extents, each a vector text.
inline constexpr const char* kBoundsText = "Center {0}, extents {1}";
// Origin and direction, each a vector text.
inline constexpr const char* kRayText = "Origin {0}, direction {1}";
inline constexpr const char* kColorText = "Color({0}, {1}, {2}, {3})";
inline constexpr const char* kColor32Text = "Color32({0}, {1}, {2}, {3})";
inline constexpr const char* kRectText = "Rect(x {0}, y {1}, width {2}, height {3})";
// ColorText.ToRGBAText: the red, green, blue and alpha bytes as hex digit pairs.
inline constexpr const char* kRGBAText = "{0:X2}{1:X2}{2:X2}{3:X2}";

// Messages of the index-out-of-range exceptions of the indexers.
inline constexpr const char* kVector2IndexMessage = "Vector2 index out of range (0 to 1)";
inline constexpr const char* kVector3IndexMessage = "Vector3 index out of range (0 to 2)";
inline constexpr const char* kVector4IndexMessage = "Vector4 index out of range (0 to 3)";
inline constexpr const char* kMatrix4x4IndexMessage = "Matrix4x4 index out of range (0 to 15)";
inline constexpr const char* kSphericalHarmonicsIndexMessage =
    "SphericalHarmonicsL2 index out of range (0 to 26: channel x 9 + coefficient)";
