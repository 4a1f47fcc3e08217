// The frequency magnitudes of a group's output: a window, a radix-2 FFT and
// magnitudes, computed on the thread that asks for them, without the kit
// lock.
#include "Platform/AudioKit/Internal/KitState.h"

#include <cmath>
#include <utility>
#include <vector>

namespace AudioKit
{
namespace
{
constexpr double kSpectrumPi = 3.14159265358979323846;

// The window's weight of sample i of n (symmetric: both ends alike).
double SpectrumWindowWeight(DSPFFTWindow window, int i, int n)
{
    const double x = static_cast<double>(i) / static_cast<double>(n - 1); // 0..1
    const double a = 2.0 * kSpectrumPi * x;
    switch (window)
    {
        case kDSPFFTWindowRect: return 1.0;
        case kDSPFFTWindowTriangle: return 1.0 - std::fabs(2.0 * x - 1.0);
        case kDSPFFTWindowHamming: return 0.54 - 0.46 * std::cos(a);
        case kDSPFFTWindowHanning: return 0.5 - 0.5 * std::cos(a);
        case kDSPFFTWindowBlackman: return 0.42 - 0.5 * std::cos(a) + 0.08 * std::cos(2.0 * a);
        case kDSPFFTWindowBlackmanHarris:
            return 0.35875 - 0.48829 * std::cos(a) + 0.14128 * std::cos(2.0 * a) - 0.01168 * std::cos(3.0 * a);
    }
    return 1.0;
}

// The window and the twiddles of the last transform size asked for on this
// thread: a listener reads the same size every frame, and recomputing them
// cost more than the transform itself.
struct FftTables
{
    DSPFFTWindow window = kDSPFFTWindowRect;
    int windowSize = 0;
    std::vector<double> weights;
    double weightSum = 0.0;
    int twiddleSize = 0;
    // exp(-2 pi i k / n) for k < n / 2, each from cos and sin directly.
    std::vector<double> twiddleRe;
    std::vector<double> twiddleIm;
    // The transform's work space, in double so no butterfly rounds to float.
    std::vector<double> re;
    std::vector<double> im;

    void PrepareWindow(DSPFFTWindow w, int n)
    {
        if (windowSize == n && window == w)
            return;
        weights.resize(static_cast<std::size_t>(n));
        weightSum = 0.0;
        for (int i = 0; i < n; ++i)
        {
            weights[static_cast<std::size_t>(i)] = SpectrumWindowWeight(w, i, n);
            weightSum += weights[static_cast<std::size_t>(i)];
        }
        window = w;
        windowSize = n;
    }

    void PrepareTwiddles(int n)
    {
        if (twiddleSize == n)
            return;
        twiddleRe.resize(static_cast<std::size_t>(n / 2));
        twiddleIm.resize(static_cast<std::size_t>(n / 2));
        for (int k = 0; k < n / 2; ++k)
        {
            const double angle = -2.0 * kSpectrumPi * k / n;
            twiddleRe[static_cast<std::size_t>(k)] = std::cos(angle);
            twiddleIm[static_cast<std::size_t>(k)] = std::sin(angle);
        }
        twiddleSize = n;
    }
};

FftTables& ThreadFftTables()
{
    thread_local FftTables tables;
    return tables;
}

// In place over n (a power of two) complex values: bit-reversed order, then
// butterflies of growing span, the twiddles taken from the table.
void SpectrumTransform(double* __restrict re, double* __restrict im, int n,
                       const double* __restrict twiddleRe, const double* __restrict twiddleIm)
{
    for (int i = 1, j = 0; i < n; ++i)
    {
        int bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
        {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    for (int span = 2; span <= n; span <<= 1)
    {
        const int half = span / 2;
        const int stride = n / span;
        for (int start = 0; start < n; start += span)
        {
            for (int k = 0; k < half; ++k)
            {
                const double wRe = twiddleRe[k * stride];
                const double wIm = twiddleIm[k * stride];
                const int a = start + k;
                const int b = a + half;
                const double tRe = wRe * re[b] - wIm * im[b];
                const double tIm = wRe * im[b] + wIm * re[b];
                re[b] = re[a] - tRe;
                im[b] = im[a] - tIm;
                re[a] = re[a] + tRe;
                im[a] = im[a] + tIm;
            }
        }
    }
}
} // namespace

// A sine of amplitude A in bin k gives |X_k| = A x (sum of the weights) / 2,
// so the magnitudes are scaled by 2 / (sum of the weights).
void ComputeSpectrum(const float* samples, int count, DSPFFTWindow window, float* spectrum)
{
    const int n = count * 2;
    FftTables& tables = ThreadFftTables();
    tables.PrepareWindow(window, n);
    tables.PrepareTwiddles(n);
    tables.re.resize(static_cast<std::size_t>(n));
    tables.im.resize(static_cast<std::size_t>(n));
    double* re = tables.re.data();
    double* im = tables.im.data();
    const double* weights = tables.weights.data();
    for (int i = 0; i < n; ++i)
    {
        re[i] = samples[i] * weights[i];
        im[i] = 0.0;
    }
    SpectrumTransform(re, im, n, tables.twiddleRe.data(), tables.twiddleIm.data());
    const double scale = tables.weightSum > 0.0 ? 2.0 / tables.weightSum : 0.0;
    for (int k = 0; k < count; ++k)
        spectrum[k] = static_cast<float>(std::sqrt(re[k] * re[k] + im[k] * im[k]) * scale);
}
} // namespace AudioKit
