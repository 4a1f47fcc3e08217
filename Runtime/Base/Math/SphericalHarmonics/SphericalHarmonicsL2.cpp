/*
 * Accumulates lighting as nine spherical harmonic coefficients per colour channel and converts the
 * sum to gamma space. Directional lights are projected by EvaluateBasis and stored with kScale and
 * kDirectionalScale folded in; ambient and L1 input is added as it stands. ConvertSHToGammaSpace
 * divides the stored factors out, applies a cubic curve through MultiplySH and puts the factors
 * back. That curve is not linear, so converting lights one by one and adding them gives a
 * different result from converting their sum.
 */
#include "Runtime/Base/Math/SphericalHarmonics/SphericalHarmonicsL2.h"

namespace
{
constexpr int kCount = SphericalHarmonicsL2::kCoefficientCount;

// Stored scale of each coefficient.
constexpr float kScale[kCount] = {0.28209478f,  -0.32573497f, 0.32573497f,
                                  -0.32573497f, 0.27313709f,  -0.27313709f,
                                  0.078847893f, -0.27313709f, 0.13656855f};

// 16 pi / 17: the cosine lobe's convolution folded into the stored coefficients.
constexpr float kDirectionalScale = 2.956793f;

// n must be unit length: basis[6] relies on x^2 + y^2 + z^2 = 1, and nothing here normalises. The
// negative signs match those in kScale, so each basis constant times its scale is positive;
// changing a sign in one place alone would flip that term.
void EvaluateBasis(const Vector3f& n, float basis[kCount])
{
    basis[0] = 0.2820948f;
    basis[1] = -0.48860252f * n.y;
    basis[2] = 0.48860252f * n.z;
    basis[3] = -0.48860252f * n.x;
    basis[4] = 1.0925485f * n.x * n.y;
    basis[5] = -1.0925485f * n.y * n.z;
    basis[6] = 0.94617468f * (n.z * n.z - 1.0f / 3.0f);
    basis[7] = -1.0925485f * n.x * n.z;
    basis[8] = 0.54627424f * (n.x * n.x - n.y * n.y);
}

// The non-zero triple integrals T_ijk = integral over the sphere of B_i B_j B_k
// for the basis above, with i <= j. T is symmetric in all three indices.
struct TripleProduct
{
    unsigned char i, j, k;
    float value;
};

// Entries are listed for i <= j only, but for each k separately, so MultiplySH has to supply the
// mirrored (j, i) pairs itself.
constexpr TripleProduct kTripleProducts[] = {
    {0, 0, 0, 0.28209479f},  {0, 1, 1, 0.28209479f},  {0, 2, 2, 0.28209479f},
    {0, 3, 3, 0.28209479f},  {0, 4, 4, 0.28209479f},  {0, 5, 5, 0.28209479f},
    {0, 6, 6, 0.28209479f},  {0, 7, 7, 0.28209479f},  {0, 8, 8, 0.28209479f},
    {1, 1, 0, 0.28209479f},  {1, 1, 6, -0.12615663f}, {1, 1, 8, -0.21850969f},
    {1, 2, 5, 0.21850969f},  {1, 3, 4, 0.21850969f},  {1, 4, 3, 0.21850969f},
    {1, 5, 2, 0.21850969f},  {1, 6, 1, -0.12615663f}, {1, 8, 1, -0.21850969f},
    {2, 2, 0, 0.28209479f},  {2, 2, 6, 0.25231326f},  {2, 3, 7, 0.21850969f},
    {2, 5, 1, 0.21850969f},  {2, 6, 2, 0.25231326f},  {2, 7, 3, 0.21850969f},
    {3, 3, 0, 0.28209479f},  {3, 3, 6, -0.12615663f}, {3, 3, 8, 0.21850969f},
    {3, 4, 1, 0.21850969f},  {3, 6, 3, -0.12615663f}, {3, 7, 2, 0.21850969f},
    {3, 8, 3, 0.21850969f},  {4, 4, 0, 0.28209479f},  {4, 4, 6, -0.18022375f},
    {4, 5, 7, 0.15607835f},  {4, 6, 4, -0.18022375f}, {4, 7, 5, 0.15607835f},
    {5, 5, 0, 0.28209479f},  {5, 5, 6, 0.09011188f},  {5, 5, 8, -0.15607835f},
    {5, 6, 5, 0.09011188f},  {5, 7, 4, 0.15607835f},  {5, 8, 5, -0.15607835f},
    {6, 6, 0, 0.28209479f},  {6, 6, 6, 0.18022375f},  {6, 7, 7, 0.09011188f},
    {6, 8, 8, -0.18022375f}, {7, 7, 0, 0.28209479f},  {7, 7, 6, 0.09011188f},
    {7, 7, 8, 0.15607835f},  {7, 8, 7, 0.15607835f},  {8, 8, 0, 0.28209479f},
    {8, 8, 6, -0.18022375f},
};

// out = the SH product of a and b truncated to L2:
// out_k = sum over all i, j of a_i b_j T_ijk.
void MultiplySH(const float a[kCount], const float b[kCount], float out[kCount])
{
    // out is cleared before a and b are read, so it must not be the same array as either input.
    for (int k = 0; k < kCount; ++k)
        out[k] = 0.0f;
    for (const TripleProduct& p : kTripleProducts)
    {
        // An entry with i different from j stands for two terms of the sum. {1, 2, 5} adds 0.2185
        // * (a1 * b2 + a2 * b1) to out[5], while a diagonal entry such as {1, 1, 6} counts once.
        const float pair = p.i == p.j ? a[p.i] * b[p.i] : a[p.i] * b[p.j] + a[p.j] * b[p.i];
        out[p.k] += p.value * pair;
    }
}
} // namespace

void SphericalHarmonicsL2::SetZero()
{
    for (float& c : sh)
        c = 0.0f;
}

SphericalHarmonicsL2& SphericalHarmonicsL2::operator+=(const SphericalHarmonicsL2& other)
{
    // The channels lie in one flat array, so a single loop covers them.
    for (int i = 0; i < kCount * kChannelCount; ++i)
        sh[i] += other.sh[i];
    return *this;
}

void SphericalHarmonicsL2::AddWeighted(const SphericalHarmonicsL2& other, float weight)
{
    for (int i = 0; i < kCount * kChannelCount; ++i)
        sh[i] += other.sh[i] * weight;
}

SphericalHarmonicsL2 SphericalHarmonicsL2::FromL1(const Vector4f& red, const Vector4f& green,
                                                  const Vector4f& blue)
{
    SphericalHarmonicsL2 result;
    const Vector4f* channels[kChannelCount] = {&red, &green, &blue};
    for (int c = 0; c < kChannelCount; ++c)
    {
        // Each vector holds the constant term in x and the linear terms for the x, y and z
        // directions in y, z and w. The basis orders its linear terms y, z, x, hence the shuffled
        // indices. Coefficients 4 to 8 are not written here.
        result.Get(c, 0) = channels[c]->x;
        result.Get(c, 1) = channels[c]->z;
        result.Get(c, 2) = channels[c]->w;
        result.Get(c, 3) = channels[c]->y;
    }
    return result;
}

void SphericalHarmonicsL2::AddWeightedL1(const Vector4f& red, const Vector4f& green,
                                         const Vector4f& blue, float weight)
{
    AddWeighted(FromL1(red, green, blue), weight);
}

void SphericalHarmonicsL2::AddAmbientLight(const ColorRGBAf& color)
{
    // Ambient light has no direction, so only the constant coefficient changes, and the colour
    // goes in unscaled.
    Get(0, 0) += color.r;
    Get(1, 0) += color.g;
    Get(2, 0) += color.b;
}

void SphericalHarmonicsL2::AddDirectionalLight(const Vector3f& n, const ColorRGBAf& color)
{
    float basis[kCount];
    EvaluateBasis(n, basis);
    const float channelValues[kChannelCount] = {color.r, color.g, color.b};
    for (int c = 0; c < kChannelCount; ++c)
    {
        const float v = channelValues[c];
        // For n = (1, 0, 0) and a channel value of 1, coefficient 3 gains 2.956793 * -0.4886 *
        // -0.3257, about 0.47.
        for (int i = 0; i < kCount; ++i)
            Get(c, i) += v * kDirectionalScale * basis[i] * kScale[i];
    }
}

void ConvertSHToGammaSpace(SphericalHarmonicsL2& sh)
{
    // Undo the stored scale and the cosine convolution: f is the plain
    // projection of the lighting onto the basis.
    constexpr float kWeight0 = 0.2820948f;  // 1 / (2 sqrt(pi))
    // This is the reciprocal of kDirectionalScale, so for coefficients 1 to 8 it cancels the
    // factor AddDirectionalLight applied. The two constants must change together.
    constexpr float kWeightN = 0.33820426f; // 17 / (16 pi)
    for (int c = 0; c < SphericalHarmonicsL2::kChannelCount; ++c)
    {
        float f[kCount];
        for (int i = 0; i < kCount; ++i)
            f[i] = sh.Get(c, i) / kScale[i] * (i == 0 ? kWeight0 : kWeightN);

        float square[kCount];
        float cube[kCount];
        // The square is cut to nine coefficients before it is multiplied again, so the cube is an
        // approximation.
        MultiplySH(f, f, square);
        MultiplySH(square, f, cube);

        // h(x) = 2.3 x - 2.05455 x^2 + 0.754545 x^3 approximates the
        // linear-to-gamma curve on [0, 1] with h(0) = 0 and h(1) = 1.
        for (int i = 0; i < kCount; ++i)
        {
            // Adding functions adds their coefficients, so the polynomial can be formed per
            // coefficient once the powers are known. It has no constant term, so zero lighting
            // stays zero. As a plain function, h(0.5) is about 0.73.
            const float h = 2.3f * f[i] - 2.05455f * square[i] + 0.754545f * cube[i];
            // Writing in place is possible because f, square and cube already hold what the
            // channel needs.
            sh.Get(c, i) = kScale[i] * h / (i == 0 ? kWeight0 : kWeightN);
        }
    }
}
