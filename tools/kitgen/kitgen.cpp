// Tindra built-in kit generator.
//
// Synthesises the 32 factory drum sounds (8 lanes x 4 variations) from
// scratch and writes them as 44.1 kHz / 24-bit WAV files: mono, or stereo for
// the open hats and cymbals. Each family is modelled on how the instrument
// makes its sound: cymbals from many inharmonic partials that decay faster the
// higher they sit, hats from metallic partials filtered into a body and an air
// band, snares from head modes with wires driven by the head, claps from a few
// irregular bursts, toms from membrane modes with a stick and skin noise.
//
// Every waveshaper runs oversampled (8x by default; --oversample N changes it,
// which kit_report.py uses to measure the aliasing against a 64x render).
// Every sound is levelled by its loudness (the loudest 400 ms, K-weighted) to
// its lane's level, and rings out on its own: the file ends once the sound has
// fallen 56 dB below its peak, with a 5 ms fade to zero.
//
// Everything is deterministic: every sound owns fixed PRNG seeds, so two runs
// produce byte-identical files.
//
// Build:  g++ -O2 -std=c++17 tools/kitgen/kitgen.cpp -o /tmp/kitgen
// Run:    /tmp/kitgen resources
//
// Copyright (c) Quillfern.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace
{
constexpr double kSampleRate = 44100.0;
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

constexpr double kTrimDb = -56.0;       // a sound ends once it stays this far below its peak
constexpr double kMaxSeconds = 2.88;    // hard ceiling for any sound
constexpr double kMaxPeakDb = -1.5;     // no sound may peak above this once levelled
constexpr int kFadeInSamples = 12;      // ~0.27 ms, just enough to start at zero
constexpr int kFadeOutSamples = 220;    // ~5 ms

int gOversample = 8;                    // factor at which every waveshaper runs

using Buffer = std::vector<double>;

inline double flushTiny (double x) { return std::fabs (x) < 1.0e-25 ? 0.0 : x; }

int toSamples (double seconds) { return static_cast<int> (std::lround (seconds * kSampleRate)); }

//==============================================================================
// xorshift32: small, fast and identical on every platform.
struct Rng
{
    explicit Rng (uint32_t seed) : state (seed != 0 ? seed : 0x9e3779b9u) {}

    uint32_t nextU32()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }

    // uniform in [-1, 1)
    double white() { return static_cast<double> (nextU32()) / 2147483648.0 - 1.0; }
    // uniform in [0, 1)
    double unit() { return static_cast<double> (nextU32()) / 4294967296.0; }

    uint32_t state;
};

//==============================================================================
// Biquad with RBJ cookbook coefficients, transposed direct form II.
struct Biquad
{
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double z1 = 0, z2 = 0;

    double process (double x)
    {
        const double y = b0 * x + z1;
        z1 = flushTiny (b1 * x - a1 * y + z2);
        z2 = flushTiny (b2 * x - a2 * y);
        return y;
    }

    static Biquad fromRaw (double rb0, double rb1, double rb2, double ra0, double ra1, double ra2)
    {
        Biquad f;
        f.b0 = rb0 / ra0;
        f.b1 = rb1 / ra0;
        f.b2 = rb2 / ra0;
        f.a1 = ra1 / ra0;
        f.a2 = ra2 / ra0;
        return f;
    }

    static Biquad lowPass (double freq, double q)
    {
        const double w = kTwoPi * freq / kSampleRate, c = std::cos (w), alpha = std::sin (w) / (2.0 * q);
        return fromRaw ((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
    }

    static Biquad highPass (double freq, double q)
    {
        const double w = kTwoPi * freq / kSampleRate, c = std::cos (w), alpha = std::sin (w) / (2.0 * q);
        return fromRaw ((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
    }

    // band-pass with 0 dB peak gain
    static Biquad bandPass (double freq, double q)
    {
        const double w = kTwoPi * freq / kSampleRate, c = std::cos (w), alpha = std::sin (w) / (2.0 * q);
        return fromRaw (alpha, 0, -alpha, 1 + alpha, -2 * c, 1 - alpha);
    }

    static Biquad peak (double freq, double q, double gainDb)
    {
        const double A = std::pow (10.0, gainDb / 40.0);
        const double w = kTwoPi * freq / kSampleRate, c = std::cos (w), alpha = std::sin (w) / (2.0 * q);
        return fromRaw (1 + alpha * A, -2 * c, 1 - alpha * A, 1 + alpha / A, -2 * c, 1 - alpha / A);
    }

    static Biquad highShelf (double freq, double gainDb)
    {
        const double A = std::pow (10.0, gainDb / 40.0);
        const double w = kTwoPi * freq / kSampleRate, c = std::cos (w), s = std::sin (w);
        const double alpha = s / 2.0 * std::sqrt (2.0), sq = 2.0 * std::sqrt (A) * alpha;
        return fromRaw (A * ((A + 1) + (A - 1) * c + sq), -2 * A * ((A - 1) + (A + 1) * c), A * ((A + 1) + (A - 1) * c - sq),
                        (A + 1) - (A - 1) * c + sq, 2 * ((A - 1) - (A + 1) * c), (A + 1) - (A - 1) * c - sq);
    }
};

// Band-pass state-variable filter whose centre may move every sample (Chamberlin
// form with the tuning clamped for stability): used for noise bands that fall.
struct MovingBand
{
    double process (double x, double freq, double q)
    {
        const double f = 2.0 * std::sin (kPi * std::min (freq, 0.2 * kSampleRate) / kSampleRate);
        const double damp = 1.0 / q;
        // two passes per sample keep the tuning accurate up high
        for (int k = 0; k < 2; ++k)
        {
            const double fh = f * 0.5;
            low = flushTiny (low + fh * band);
            const double high = x - low - damp * band;
            band = flushTiny (band + fh * high);
        }
        return band;
    }
    double low = 0, band = 0;
};

// One-pole low-pass, used for gentle tone shaping.
struct OnePoleLP
{
    explicit OnePoleLP (double freq) : a (std::exp (-kTwoPi * freq / kSampleRate)) {}
    double process (double x) { y = flushTiny ((1.0 - a) * x + a * y); return y; }
    double a, y = 0;
};

//==============================================================================
// Oversampled waveshaping. The signal is interpolated to gOversample times the
// rate with a Kaiser-windowed sinc, bent by the curve there, and filtered and
// decimated back with the same filter, so the harmonics the curve makes above
// 22 kHz are removed before they can fold down. The result is delay-compensated.
constexpr int kTapsPerPhase = 48;

const std::vector<double>& oversamplingFilter (int factor)
{
    static std::vector<double> cache;
    static int cachedFactor = 0;
    if (cachedFactor == factor) return cache;

    const int len = factor * kTapsPerPhase + 1;
    const double centre = (len - 1) / 2.0, cutoff = 0.47 / factor, beta = 9.0;
    auto bessel0 = [] (double x) {
        double sum = 1.0, term = 1.0;
        for (int k = 1; k < 40; ++k) { term *= (x / (2.0 * k)) * (x / (2.0 * k)); sum += term; }
        return sum;
    };
    cache.assign (len, 0.0);
    double total = 0.0;
    for (int i = 0; i < len; ++i)
    {
        const double u = i - centre;
        const double sinc = u == 0.0 ? 2.0 * cutoff : std::sin (kTwoPi * cutoff * u) / (kPi * u);
        const double r = u / centre;
        cache[i] = sinc * bessel0 (beta * std::sqrt (std::max (0.0, 1.0 - r * r))) / bessel0 (beta);
        total += cache[i];
    }
    for (auto& h : cache) h /= total;
    cachedFactor = factor;
    return cache;
}

Buffer shape (const Buffer& x, const std::function<double (double)>& curve)
{
    const int factor = gOversample;
    const auto& h = oversamplingFilter (factor);
    const int len = static_cast<int> (h.size());
    const int n = static_cast<int> (x.size());
    const int total = n + 2 * kTapsPerPhase;   // room for both filters' delay

    // interpolate (polyphase: output m = n*factor + p takes taps p, p+factor, ...), then bend
    std::vector<double> up (static_cast<size_t> (total) * factor, 0.0);
    for (int i = 0; i < total; ++i)
        for (int p = 0; p < factor; ++p)
        {
            double acc = 0.0;
            for (int k = 0; p + k * factor < len; ++k)
            {
                const int j = i - k;
                if (j >= 0 && j < n) acc += h[p + k * factor] * x[j];
            }
            up[static_cast<size_t> (i) * factor + p] = curve (acc * factor);
        }

    // filter and decimate; the two filters delay the signal by kTapsPerPhase samples
    Buffer y (n);
    for (int i = 0; i < n; ++i)
    {
        const long m = static_cast<long> (i + kTapsPerPhase) * factor;
        double acc = 0.0;
        for (int j = 0; j < len; ++j)
            if (m - j >= 0) acc += h[j] * up[static_cast<size_t> (m - j)];
        y[i] = acc;
    }
    return y;
}

inline double softClip (double x, double drive) { return std::tanh (x * drive) / std::tanh (drive); }

Buffer softClip (const Buffer& x, double drive)
{
    return shape (x, [drive] (double v) { return softClip (v, drive); });
}

//==============================================================================
// Band-limited square via PolyBLEP (the cowbell's two oscillators).
struct Square
{
    Square (double freq, double startPhase = 0.0) : phase (startPhase), inc (freq / kSampleRate) {}

    static double blep (double t, double dt)
    {
        if (t < dt)        { t /= dt; return t + t - t * t - 1.0; }
        if (t > 1.0 - dt)  { t = (t - 1.0) / dt; return t * t + t + t + 1.0; }
        return 0.0;
    }

    double next()
    {
        double v = phase < 0.5 ? 1.0 : -1.0;
        v += blep (phase, inc);
        v -= blep (std::fmod (phase + 0.5, 1.0), inc);
        phase += inc;
        if (phase >= 1.0) phase -= 1.0;
        return v;
    }

    double phase, inc;
};

// A sine partial: frequency, level, decay and phase, run by a rotating phasor.
struct Partial
{
    Partial (double freq, double level, double tau, double phase)
        : gain (level), decay (std::exp (-1.0 / (tau * kSampleRate)))
    {
        const double w = kTwoPi * freq / kSampleRate;
        cr = std::cos (w); ci = std::sin (w);
        re = std::cos (phase); im = std::sin (phase);
    }

    double next()
    {
        const double out = gain * im;
        const double r = re * cr - im * ci;
        im = re * ci + im * cr;
        re = r;
        gain *= decay;
        return out;
    }

    // keeps the phasor on the unit circle over long renders
    void renormalise() { const double m = 1.0 / std::sqrt (re * re + im * im); re *= m; im *= m; }

    double gain, decay, cr, ci, re = 1, im = 0;
};

// Square waves built from their odd harmonics up to 20 kHz: the metallic
// clusters of the hats, with no aliasing at any pitch.
struct SquareBank
{
    SquareBank (const std::vector<double>& freqs, uint32_t seed)
    {
        Rng r (seed);
        for (double f : freqs)
        {
            const double phase = kTwoPi * r.unit();
            for (int k = 1; k * f < 20000.0; k += 2)
                parts.emplace_back (k * f, 4.0 / (kPi * k) / freqs.size(), 1.0e9, k * phase);
        }
    }

    double next()
    {
        double s = 0;
        for (auto& p : parts) s += p.next();
        if (++count % 4096 == 0) for (auto& p : parts) p.renormalise();
        return s;
    }

    std::vector<Partial> parts;
    long count = 0;
};

// Sine with an exponentially falling pitch: f(t) = end + (start - end) * exp(-t / tau)
struct SweepSine
{
    SweepSine (double startHz, double endHz, double tauSec, double startPhase = 0.0)
        : f0 (startHz), f1 (endHz), tau (tauSec), phase (startPhase) {}

    double next()
    {
        const double t = n++ / kSampleRate;
        const double f = f1 + (f0 - f1) * std::exp (-t / tau);
        const double v = std::sin (phase);
        phase += kTwoPi * f / kSampleRate;
        if (phase > kTwoPi) phase -= kTwoPi;
        return v;
    }

    double f0, f1, tau, phase;
    long n = 0;
};

inline double expEnv (double t, double tau) { return t < 0 ? 0.0 : std::exp (-t / tau); }

// Hold at 1 for `hold` seconds, then exponential decay.
inline double holdDecay (double t, double hold, double tau)
{
    return t < hold ? 1.0 : std::exp (-(t - hold) / tau);
}

// 1 until (len - fade), then a raised-cosine down to 0 at len.
inline double gate (double t, double len, double fade)
{
    if (t >= len) return 0.0;
    const double start = len - fade;
    if (t <= start) return 1.0;
    const double x = (t - start) / fade;
    return 0.5 * (1.0 + std::cos (kPi * x));
}

// Short linear attack so noise onsets do not step from zero.
inline double attack (double t, double a) { return t >= a ? 1.0 : t / a; }

// A rendered sound: one channel, or two for the stereo ones.
struct Sound
{
    Buffer left, right;   // right is empty for a mono sound
    bool stereo() const { return ! right.empty(); }
};

Sound mono (Buffer x) { return { std::move (x), {} }; }

//==============================================================================
// Kicks: a sine whose pitch falls, a noise click through the body's filter,
// and (for the darker ones) an attack click added after it so it still cuts.
struct KickParams
{
    double startHz, endHz, pitchTau;
    double hold, ampTau, length;
    double clickLevel, clickHz, clickTau;
    double drive, lowPassHz;
    double subLevel = 0.0;      // extra pure sine at endHz for weight
    double attackClick = 0.0;   // bright click that bypasses the low-pass
    double attackHz = 3500.0;
};

Buffer makeKick (const KickParams& p, uint32_t seed)
{
    Rng rng (seed);
    const int n = toSamples (p.length);
    Buffer pre (n);
    SweepSine body (p.startHz, p.endHz, p.pitchTau);
    SweepSine sub (p.endHz * 1.6, p.endHz, p.pitchTau * 2.0);
    Biquad clickBp = Biquad::bandPass (p.clickHz, 0.8);
    Biquad tickBp = Biquad::bandPass (p.clickHz * 0.45, 1.5);

    for (int i = 0; i < n; ++i)
    {
        const double t = i / kSampleRate;
        double s = body.next() * holdDecay (t, p.hold, p.ampTau);
        s += p.subLevel * sub.next() * holdDecay (t, p.hold, p.ampTau * 1.3);

        const double noise = rng.white();
        const double click = clickBp.process (noise) * expEnv (t, p.clickTau) * 3.0
                           + tickBp.process (noise) * expEnv (t, p.clickTau * 0.6) * 2.0;
        pre[i] = s + p.clickLevel * click * attack (t, 0.0002);
    }

    if (p.drive > 0) pre = softClip (pre, p.drive);

    Biquad lp1 = Biquad::lowPass (p.lowPassHz, 0.707), lp2 = Biquad::lowPass (p.lowPassHz * 1.5, 0.6);
    Biquad atkBp = Biquad::bandPass (p.attackHz, 1.1), atkHp = Biquad::highPass (1200.0, 0.707);
    Rng atkRng (seed ^ 0x2545f491u);
    Buffer out (n);
    double ph = 0;
    for (int i = 0; i < n; ++i)
    {
        const double t = i / kSampleRate;
        double s = lp2.process (lp1.process (pre[i]));
        if (p.attackClick > 0)
        {
            // a beater's contact: a 1 ms noise tick and a short blip a little below it
            const double tick = atkHp.process (atkBp.process (atkRng.white())) * expEnv (t, 0.0009) * 3.0;
            const double blip = std::sin (ph) * expEnv (t, 0.0015);
            ph += kTwoPi * p.attackHz * 0.42 / kSampleRate;
            s += p.attackClick * (tick + 0.6 * blip) * attack (t, 0.0001);
        }
        out[i] = s;
    }
    return out;
}

//==============================================================================
// Snares: the batter head's modes (a circular membrane's ratios), falling a
// little in pitch after the strike; the wires under the bottom head are noise
// whose level follows the head's motion and which buzzes with each of its
// cycles; a stick crack; a gentle drive.
struct SnareParams
{
    double headHz, bend, headTau, headLevel;
    double wireLevel, wireTau, wireHp, wireLp, buzz;
    double crackLevel, crackHz;
    double length, drive;
    double rimLevel = 0.0;   // a rim shot's ring
};

Buffer makeSnare (const SnareParams& p, uint32_t seed)
{
    static const double ratios[] = { 1.0, 1.59, 2.14, 2.30, 2.65, 2.92, 3.16, 3.50, 3.60, 4.06, 4.15, 4.60, 5.13 };
    static const double levels[] = { 1.0, 0.75, 0.55, 0.45, 0.42, 0.36, 0.32, 0.30, 0.26, 0.24, 0.22, 0.20, 0.18 };
    constexpr int numModes = sizeof (ratios) / sizeof (ratios[0]);

    Rng rng (seed), wireRng (seed ^ 0x68e31da4u);
    const int n = toSamples (p.length);
    Buffer out (n);

    double phase[numModes], gain[numModes], tau[numModes];
    for (int k = 0; k < numModes; ++k)
    {
        phase[k] = kTwoPi * rng.unit();
        gain[k] = levels[k] * (0.8 + 0.4 * rng.unit());
        tau[k] = p.headTau * std::pow (ratios[k], -0.9);
    }

    Biquad wHp1 = Biquad::highPass (p.wireHp, 0.707), wHp2 = Biquad::highPass (p.wireHp, 0.707);
    Biquad wLp1 = Biquad::lowPass (p.wireLp, 0.707), wLp2 = Biquad::lowPass (std::min (14000.0, p.wireLp * 1.5), 0.707);
    Biquad wPk = Biquad::peak (4200.0, 0.9, 3.0);
    Biquad crackBp = Biquad::bandPass (p.crackHz, 1.2);
    Biquad rimBp = Biquad::bandPass (1750.0, 6.0), rimBp2 = Biquad::bandPass (3900.0, 4.0);
    OnePoleLP headSmooth (2000.0);
    double follower = 0.0;
    const double release = std::exp (-1.0 / (p.wireTau * kSampleRate));

    for (int i = 0; i < n; ++i)
    {
        const double t = i / kSampleRate;
        const double bend = 1.0 + p.bend * std::exp (-t / 0.010);
        double head = 0;
        for (int k = 0; k < numModes; ++k)
        {
            head += gain[k] * std::sin (phase[k]) * std::exp (-t / tau[k]);
            phase[k] = std::fmod (phase[k] + kTwoPi * p.headHz * ratios[k] * bend / kSampleRate, kTwoPi);
        }
        head *= attack (t, 0.0004);

        // The wires follow the head: an envelope of its motion that lets go at their
        // own rate, and a buzz that rattles with the head's low modes.
        const double motion = std::fabs (headSmooth.process (head));
        follower = std::max (motion, follower * release);
        const double rattle = (1.0 - p.buzz) + p.buzz * std::min (2.0, 2.0 * motion / (follower + 1e-9));
        const double noise = wPk.process (wLp2.process (wLp1.process (wHp2.process (wHp1.process (wireRng.white())))));
        const double wires = p.wireLevel * noise * follower * rattle;

        const double crack = p.crackLevel * crackBp.process (rng.white()) * expEnv (t, 0.0025) * attack (t, 0.0002);

        double rim = 0;
        if (p.rimLevel > 0)
        {
            const double burst = rng.white() * expEnv (t, 0.0015);
            rim = p.rimLevel * (rimBp.process (burst) * 6.0 + rimBp2.process (burst) * 4.0) * expEnv (t, 0.02);
        }

        out[i] = p.headLevel * head + wires + crack + rim;
    }
    return p.drive > 0 ? softClip (out, p.drive) : out;
}

//==============================================================================
// Claps: hands meeting a few times at uneven gaps, each burst a little
// differently coloured, then a short diffuse tail. A group clap is several
// such clappers slightly out of time.
struct ClapParams
{
    std::vector<double> times;   // seconds
    std::vector<double> gains;
    std::vector<double> bands;   // centre of each burst, Hz
    double burstTau, bandQ;
    double tailLevel, tailTau, tailHz;
    double hpHz, lpHz;
    double length, drive;
};

Buffer makeClap (const ClapParams& p, uint32_t seed)
{
    Rng rng (seed), tailRng (seed ^ 0x5bd1e995u);
    const int n = toSamples (p.length);
    Buffer out (n, 0.0);
    const size_t bursts = p.times.size();

    std::vector<Biquad> bp, bp2;
    for (size_t k = 0; k < bursts; ++k)
    {
        bp.push_back (Biquad::bandPass (p.bands[k], p.bandQ));
        bp2.push_back (Biquad::bandPass (p.bands[k] * 2.1, p.bandQ * 0.8));
    }
    Biquad tailBp = Biquad::bandPass (p.tailHz, 0.7), tailLp = Biquad::lowPass (p.tailHz * 3.0, 0.707);
    Biquad hp = Biquad::highPass (p.hpHz, 0.707), lp = Biquad::lowPass (p.lpHz, 0.707);
    const double lastBurst = *std::max_element (p.times.begin(), p.times.end());

    for (int i = 0; i < n; ++i)
    {
        const double t = i / kSampleRate;
        double s = 0;
        for (size_t k = 0; k < bursts; ++k)
        {
            const double u = t - p.times[k];
            const double w = rng.white();
            const double env = u < 0 ? 0.0 : p.gains[k] * attack (u, 0.0003) * std::exp (-u / p.burstTau);
            s += (bp[k].process (w) + 0.45 * bp2[k].process (w)) * env;
        }
        const double u = t - lastBurst;
        const double tailEnv = u < -0.004 ? 0.0 : p.tailLevel * attack (u + 0.004, 0.006) * std::exp (-std::max (0.0, u) / p.tailTau);
        s += tailLp.process (tailBp.process (tailRng.white())) * tailEnv * 1.6;
        out[i] = lp.process (hp.process (s));
    }
    return p.drive > 0 ? softClip (out, p.drive) : out;
}

ClapParams groupClap (int clappers, uint32_t seed)
{
    ClapParams p;
    Rng r (seed);
    for (int c = 0; c < clappers; ++c)
    {
        const double start = 0.022 * r.unit() * r.unit();
        const double band = 850.0 + 1500.0 * r.unit();
        const int hits = 2 + static_cast<int> (r.unit() * 2.0);
        double t = start;
        for (int h = 0; h < hits; ++h)
        {
            p.times.push_back (t);
            p.gains.push_back ((h == hits - 1 ? 1.0 : 0.55) * (0.6 + 0.4 * r.unit()));
            p.bands.push_back (band * (0.95 + 0.1 * r.unit()));
            t += 0.004 + 0.008 * r.unit();
        }
    }
    return p;
}

//==============================================================================
// Hats: clusters of inharmonic square waves (plus some noise) filtered into a
// body band around 3-6 kHz and an air band above 8 kHz; the air dies first.
struct HatParams
{
    double scale;             // multiplies the cluster's pitches
    int banks;                // one or two clusters
    double noiseMix;          // 0 = pure metal, 1 = pure noise
    double bodyHz, bodyQ, airHz;
    double bodyLevel, bodyTau, airLevel, airTau;
    double slowMix, slowTau;  // a quieter, longer ring under the body
    double chick;             // a stick's low-mid tick at the onset
    double length;
    bool stereo;
};

Buffer hatChannel (const HatParams& p, uint32_t seed, double detune)
{
    static const double clusterA[6] = { 205.3, 304.4, 369.6, 522.7, 540.0, 800.0 };
    static const double clusterB[6] = { 263.0, 400.0, 421.0, 474.0, 587.0, 845.0 };
    std::vector<double> freqs;
    for (double f : clusterA) freqs.push_back (f * p.scale * detune);
    if (p.banks > 1)
        for (double f : clusterB) freqs.push_back (f * p.scale * 1.013 / detune);
    SquareBank metal (freqs, seed * 2654435761u + 1u);
    Rng rng (seed);

    const int n = toSamples (p.length);
    Buffer out (n);
    Biquad bHp = Biquad::highPass (p.bodyHz * 0.5, 0.707);
    Biquad b1 = Biquad::bandPass (p.bodyHz, p.bodyQ), b2 = Biquad::bandPass (p.bodyHz * 1.25, p.bodyQ);
    Biquad a1 = Biquad::highPass (p.airHz, 0.707), a2 = Biquad::highPass (p.airHz, 0.707);
    Biquad airLp = Biquad::lowPass (17000.0, 0.707);
    Biquad chickBp = Biquad::bandPass (1600.0, 1.4);

    for (int i = 0; i < n; ++i)
    {
        const double t = i / kSampleRate;
        const double w = rng.white();
        const double src = (1.0 - p.noiseMix) * metal.next() * 2.0 + p.noiseMix * w;
        const double body = b2.process (b1.process (bHp.process (src))) * 2.5;
        const double air = airLp.process (a2.process (a1.process (src)));
        const double bodyEnv = (1.0 - p.slowMix) * expEnv (t, p.bodyTau) + p.slowMix * expEnv (t, p.slowTau);
        double s = p.bodyLevel * body * bodyEnv + p.airLevel * air * expEnv (t, p.airTau);
        s += p.chick * chickBp.process (w) * expEnv (t, 0.004);
        out[i] = s * attack (t, 0.0003);
    }
    return out;
}

Sound makeHat (const HatParams& p, uint32_t seed)
{
    if (! p.stereo) return mono (hatChannel (p, seed, 1.0));
    return { hatChannel (p, seed, 0.9985), hatChannel (p, seed + 7919u, 1.0015) };
}

//==============================================================================
// Cymbals: a few hundred inharmonic partials from a few hundred Hz up, in
// slightly detuned pairs that beat slowly, each decaying faster the higher it
// sits; a noise band that falls as the cymbal rings; a stick transient. A ride
// adds a ping and a bell; a china is driven for trash.
struct CymbalParams
{
    int partials;
    double lowHz, highHz;
    double tiltDbPerOct;                // partial level slope above lowHz
    double peakHz, peakDb, peakOct;     // a broad emphasis
    double tau1k, tauExp;               // decay of a 1 kHz partial; tau ~ (f/1k)^-tauExp
    double tauMax;
    double beatHz;                      // widest detune inside a pair
    double noiseLevel, noiseFrom, noiseTo, noiseFallTau, noiseTau, noiseQ;
    double stickLevel;
    double swell;                       // seconds the wash takes to bloom
    double length;
    double drive = 0.0, driveBias = 0.0;
    double bellLevel = 0.0, bellHz = 0.0, bellTau = 1.0;
    double pingLevel = 0.0, pingTau = 0.05;
    double washLevel = 1.0;
};

Buffer cymbalChannel (const CymbalParams& p, uint32_t seed, uint32_t channelSeed)
{
    Rng shared (seed), own (channelSeed);
    const int n = toSamples (p.length);
    Buffer out (n, 0.0);

    std::vector<Partial> parts;
    const double octaves = std::log2 (p.highHz / p.lowHz);
    for (int k = 0; k < p.partials; ++k)
    {
        const double f = p.lowHz * std::pow (2.0, octaves * shared.unit());
        const double oct = std::log2 (f / p.lowHz);
        const double fromPeak = std::log2 (f / p.peakHz) / p.peakOct;
        const double db = p.tiltDbPerOct * oct + p.peakDb * std::exp (-0.5 * fromPeak * fromPeak);
        const double level = std::pow (10.0, db / 20.0) * (0.4 + 0.6 * shared.unit());
        const double tau = std::min (p.tauMax, p.tau1k * std::pow (f / 1000.0, -p.tauExp)) * (0.75 + 0.5 * shared.unit());
        const double beat = p.beatHz * (0.15 + 0.85 * own.unit());
        parts.emplace_back (f, level, tau, kTwoPi * own.unit());
        parts.emplace_back (f + beat, level * (0.5 + 0.5 * own.unit()), tau * 0.9, kTwoPi * own.unit());
    }
    double norm = 0;
    for (auto& q : parts) norm += q.gain * q.gain;
    norm = 1.0 / std::sqrt (norm);
    for (auto& q : parts) q.gain *= norm * p.washLevel;

    std::vector<Partial> bell;
    if (p.bellLevel > 0)
    {
        static const double bellRatios[] = { 1.0, 1.51, 2.27, 2.73, 3.48, 4.42 };
        static const double bellLevels[] = { 1.0, 0.8, 0.65, 0.5, 0.35, 0.25 };
        for (int k = 0; k < 6; ++k)
        {
            const double f = p.bellHz * bellRatios[k];
            bell.emplace_back (f, bellLevels[k], p.bellTau * std::pow (bellRatios[k], -0.6), kTwoPi * own.unit());
            bell.emplace_back (f * 1.0012 + 0.4, 0.5 * bellLevels[k], p.bellTau * std::pow (bellRatios[k], -0.6), kTwoPi * own.unit());
        }
    }

    MovingBand noiseBand;
    Biquad stickHp = Biquad::highPass (2500.0, 0.707);
    Biquad pingBp = Biquad::bandPass (6500.0, 0.8);

    for (int i = 0; i < n; ++i)
    {
        const double t = i / kSampleRate;
        double s = 0;
        for (auto& q : parts) s += q.next();
        s *= 1.0 - 0.7 * std::exp (-t / std::max (1e-4, p.swell));

        const double centre = p.noiseTo + (p.noiseFrom - p.noiseTo) * std::exp (-t / p.noiseFallTau);
        const double w = own.white();
        s += p.noiseLevel * noiseBand.process (w, centre, p.noiseQ) * expEnv (t, p.noiseTau);
        s += p.stickLevel * stickHp.process (w) * expEnv (t, 0.002);

        if (! bell.empty())
        {
            double b = 0;
            for (auto& q : bell) b += q.next();
            s += p.bellLevel * 0.25 * b;
        }
        if (p.pingLevel > 0)
            s += p.pingLevel * pingBp.process (w) * expEnv (t, p.pingTau);

        out[i] = s * attack (t, 0.0006);
        if (i % 4096 == 4095)
        {
            for (auto& q : parts) q.renormalise();
            for (auto& q : bell) q.renormalise();
        }
    }

    if (p.drive > 0)
    {
        const double drive = p.drive, bias = p.driveBias, offset = std::tanh (bias * drive);
        out = shape (out, [drive, bias, offset] (double v) { return std::tanh ((v + bias) * drive) - offset; });
        Biquad dc = Biquad::highPass (40.0, 0.707);
        for (auto& v : out) v = dc.process (v);
    }
    return out;
}

Sound makeCymbal (const CymbalParams& p, uint32_t seed)
{
    return { cymbalChannel (p, seed, seed * 31u + 1u), cymbalChannel (p, seed, seed * 31u + 2u) };
}

//==============================================================================
// Toms: membrane modes that fall a little in pitch and die at their own rates
// (the higher, the sooner), the stick, and the skin's rasp.
struct TomParams
{
    double hz, bend, bendTau, ampTau, length;
    double overtoneLevel, skinLevel, skinHz, stickLevel;
};

Buffer makeTom (const TomParams& p, uint32_t seed)
{
    static const double ratios[] = { 1.0, 1.59, 2.14, 2.30, 2.65, 2.92 };
    static const double levels[] = { 1.0, 0.45, 0.30, 0.22, 0.16, 0.12 };
    static const double decays[] = { 1.0, 0.42, 0.28, 0.24, 0.20, 0.17 };
    constexpr int numModes = 6;

    Rng rng (seed);
    const int n = toSamples (p.length);
    Buffer out (n);
    double phase[numModes];
    for (int k = 0; k < numModes; ++k) phase[k] = k == 0 ? 0.0 : kTwoPi * rng.unit();
    Biquad skinBp = Biquad::bandPass (p.skinHz, 0.9), skinBp2 = Biquad::bandPass (p.skinHz * 2.3, 1.2);
    Biquad stickHp = Biquad::highPass (2500.0, 0.707);
    OnePoleLP tone (p.hz * 14.0);

    for (int i = 0; i < n; ++i)
    {
        const double t = i / kSampleRate;
        const double bend = 1.0 + p.bend * std::exp (-t / p.bendTau);
        double s = 0;
        for (int k = 0; k < numModes; ++k)
        {
            const double level = k == 0 ? 1.0 : p.overtoneLevel * levels[k];
            s += level * std::sin (phase[k]) * holdDecay (t, k == 0 ? 0.004 : 0.0, p.ampTau * decays[k]);
            phase[k] = std::fmod (phase[k] + kTwoPi * p.hz * ratios[k] * bend / kSampleRate, kTwoPi);
        }
        const double w = rng.white();
        s += p.skinLevel * (skinBp.process (w) + 0.5 * skinBp2.process (w)) * expEnv (t, 0.040) * attack (t, 0.0004) * 2.5;
        s += p.stickLevel * stickHp.process (w) * expEnv (t, 0.0015) * attack (t, 0.0001);
        out[i] = tone.process (s) * attack (t, 0.0002);
    }
    return softClip (out, 1.3);
}

//==============================================================================
// Percussion
Buffer makeRim (uint32_t seed)
{
    Rng rng (seed);
    const double len = 0.26;
    const int n = toSamples (len);
    Buffer out (n);
    Biquad bp = Biquad::bandPass (2200.0, 2.0), hp = Biquad::highPass (350.0, 0.707);
    double p1 = 0, p2 = 0, p3 = 0;

    for (int i = 0; i < n; ++i)
    {
        const double t = i / kSampleRate;
        // wood-and-metal ring of the hoop plus the stick crack
        double s = std::sin (p1) * expEnv (t, 0.018) * 0.9
                 + std::sin (p2) * expEnv (t, 0.011) * 0.6
                 + std::sin (p3) * expEnv (t, 0.030) * 0.25;
        p1 += kTwoPi * 485.0 / kSampleRate;
        p2 += kTwoPi * 1690.0 / kSampleRate;
        p3 += kTwoPi * 3320.0 / kSampleRate;
        s += bp.process (rng.white()) * expEnv (t, 0.004) * 2.4 * attack (t, 0.0002);
        out[i] = hp.process (s);
    }
    return softClip (out, 1.8);
}

Buffer makeClave (uint32_t)
{
    // a single very resonant ping, struck by a short impulse
    const double len = 0.30;
    const int n = toSamples (len);
    Buffer out (n);
    double ph = 0, ph2 = 0;
    for (int i = 0; i < n; ++i)
    {
        const double t = i / kSampleRate;
        const double f = 2480.0 * (1.0 + 0.015 * std::exp (-t / 0.004));
        out[i] = std::sin (ph) * expEnv (t, 0.030) + 0.12 * std::sin (ph2) * expEnv (t, 0.008);
        ph = std::fmod (ph + kTwoPi * f / kSampleRate, kTwoPi);
        ph2 = std::fmod (ph2 + kTwoPi * 5130.0 / kSampleRate, kTwoPi);
    }
    return out;
}

Buffer makeCowbell (uint32_t)
{
    const double len = 1.0;
    const int n = toSamples (len);
    Buffer out (n);
    Square a (540.0), b (800.0);
    Biquad bp1 = Biquad::bandPass (850.0, 1.6), bp2 = Biquad::bandPass (2600.0, 1.0);
    Biquad hp = Biquad::highPass (300.0, 0.707);

    for (int i = 0; i < n; ++i)
    {
        const double t = i / kSampleRate;
        const double src = 0.5 * (a.next() + b.next());
        double s = bp1.process (src) * 1.3 + bp2.process (src) * 0.35;
        const double env = 0.55 * expEnv (t, 0.018) + 0.45 * expEnv (t, 0.13);
        out[i] = hp.process (s) * env * attack (t, 0.0005);
    }
    return softClip (out, 1.4);
}

Buffer makeConga (uint32_t seed)
{
    Rng rng (seed);
    const double len = 0.9;
    const int n = toSamples (len);
    Buffer out (n);
    SweepSine body (362.0, 330.0, 0.025);
    SweepSine mode2 (362.0 * 1.52, 330.0 * 1.52, 0.02);
    Biquad slap = Biquad::bandPass (1900.0, 1.3);
    OnePoleLP soft (4500.0);

    for (int i = 0; i < n; ++i)
    {
        const double t = i / kSampleRate;
        const double s = body.next() * holdDecay (t, 0.003, 0.11)
                       + 0.3 * mode2.next() * expEnv (t, 0.035)
                       + 0.9 * slap.process (rng.white()) * expEnv (t, 0.006) * attack (t, 0.0003);
        out[i] = soft.process (s);
    }
    return softClip (out, 1.2);
}

//==============================================================================
// Loudness as the report measures it: the loudest 400 ms of the BS.1770
// K-weighted signal, a mono sound counted on both sides as the engine plays it.
struct KWeighting
{
    KWeighting()
    {
        double f0 = 1681.974450955533, g = 3.999843853973347, q = 0.7071752369554196;
        double k = std::tan (kPi * f0 / kSampleRate);
        const double vh = std::pow (10.0, g / 20.0), vb = std::pow (vh, 0.4996667741545416);
        double a0 = 1 + k / q + k * k;
        shelf = Biquad::fromRaw ((vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                                 1.0, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0);
        f0 = 38.13547087602444; q = 0.5003270373238773;
        k = std::tan (kPi * f0 / kSampleRate);
        a0 = 1 + k / q + k * k;
        high = Biquad::fromRaw (1.0, -2.0, 1.0, 1.0, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0);
    }
    double process (double x) { return high.process (shelf.process (x)); }
    Biquad shelf, high;
};

double loudness (const Sound& s)
{
    const int win = toSamples (0.4), hop = toSamples (0.01);
    const int n = static_cast<int> (s.left.size()) + win;
    std::vector<double> power (n, 0.0);
    auto addChannel = [&] (const Buffer& x, double weight) {
        KWeighting k;
        for (int i = 0; i < n; ++i)
        {
            const double y = k.process (i < static_cast<int> (x.size()) ? x[i] : 0.0);
            power[i] += weight * y * y;
        }
    };
    if (s.stereo()) { addChannel (s.left, 1.0); addChannel (s.right, 1.0); }
    else addChannel (s.left, 2.0);

    std::vector<double> sum (n + 1, 0.0);
    for (int i = 0; i < n; ++i) sum[i + 1] = sum[i] + power[i];
    double best = 0.0;
    for (int start = 0; start + win <= n; start += hop)
        best = std::max (best, (sum[start + win] - sum[start]) / win);
    return -0.691 + 10.0 * std::log10 (best + 1e-20);
}

//==============================================================================
// Post-processing shared by every sound: DC removal, levelling to the target
// loudness, the end found where the sound has died away, and short fades.
struct Finished
{
    Sound sound;
    double lufs, peakDb, endDb;   // endDb: the loudest sample of the 30 ms before the final fade, against the peak
};

Finished finalise (Sound s, double targetLufs)
{
    std::vector<Buffer*> channels { &s.left };
    if (s.stereo()) channels.push_back (&s.right);

    const int maxLen = toSamples (kMaxSeconds);
    for (auto* x : channels)
    {
        Biquad dc = Biquad::highPass (12.0, 0.707);
        for (auto& v : *x) v = dc.process (v);
        if (static_cast<int> (x->size()) > maxLen) x->resize (maxLen);
    }

    const double gain = std::pow (10.0, (targetLufs - loudness (s)) / 20.0);
    double peak = 0;
    for (auto* x : channels)
        for (auto& v : *x) { v *= gain; peak = std::max (peak, std::fabs (v)); }

    // the sound ends once every channel stays below the floor
    const double floorLevel = peak * std::pow (10.0, kTrimDb / 20.0);
    int last = 0;
    for (auto* x : channels)
        for (int i = static_cast<int> (x->size()) - 1; i > last; --i)
            if (std::fabs ((*x)[i]) > floorLevel) { last = i; break; }
    const int len = std::min (static_cast<int> (s.left.size()), last + 1 + kFadeOutSamples);

    double endPeak = 0;
    for (auto* x : channels)
        for (int i = std::max (0, len - kFadeOutSamples - toSamples (0.03)); i < len - kFadeOutSamples; ++i)
            endPeak = std::max (endPeak, std::fabs ((*x)[i]));

    Buffer w (len, 1.0);
    for (int i = 0; i < std::min (kFadeInSamples, len); ++i)
        w[i] = 0.5 * (1.0 - std::cos (kPi * i / kFadeInSamples));
    const int fadeOut = std::min (kFadeOutSamples, len);
    for (int i = 0; i < fadeOut; ++i)
    {
        const double u = static_cast<double> (i + 1) / fadeOut; // 1/fadeOut .. 1
        w[len - fadeOut + i] *= 0.5 * (1.0 + std::cos (kPi * u));
    }

    double finalPeak = 0;
    for (auto* x : channels)
    {
        x->resize (len);
        for (int i = 0; i < len; ++i) (*x)[i] *= w[i];
        // remove whatever mean remains, shaped by the same window so the ends stay at zero
        double sumX = 0, sumW = 0;
        for (int i = 0; i < len; ++i) { sumX += (*x)[i]; sumW += w[i]; }
        const double c = sumX / sumW;
        for (int i = 0; i < len; ++i)
        {
            (*x)[i] = flushTiny ((*x)[i] - c * w[i]);
            finalPeak = std::max (finalPeak, std::fabs ((*x)[i]));
        }
    }
    return { s, loudness (s), 20.0 * std::log10 (finalPeak), 20.0 * std::log10 (endPeak / peak + 1e-12) };
}

//==============================================================================
void put16 (std::string& b, uint16_t v) { b += char (v & 0xff); b += char ((v >> 8) & 0xff); }
void put32 (std::string& b, uint32_t v) { for (int k = 0; k < 4; ++k) b += char ((v >> (8 * k)) & 0xff); }

bool writeWav24 (const std::string& path, const Sound& s)
{
    const uint16_t channels = s.stereo() ? 2 : 1;
    const uint32_t frames = static_cast<uint32_t> (s.left.size());
    const uint32_t dataBytes = frames * 3u * channels;
    std::string b;
    b.reserve (44 + dataBytes + 1);
    b += "RIFF";
    put32 (b, 36u + dataBytes + (dataBytes & 1u));
    b += "WAVE";
    b += "fmt ";
    put32 (b, 16);
    put16 (b, 1);                       // PCM
    put16 (b, channels);
    put32 (b, 44100);
    put32 (b, 44100u * 3u * channels);  // byte rate
    put16 (b, static_cast<uint16_t> (3 * channels));
    put16 (b, 24);
    b += "data";
    put32 (b, dataBytes);
    for (uint32_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
        {
            const double v = (c == 0 ? s.left : s.right)[i];
            const double clipped = std::max (-1.0, std::min (1.0, v));
            int32_t q = static_cast<int32_t> (std::lround (clipped * 8388607.0));
            q = std::max (-8388608, std::min (8388607, q));
            const uint32_t u = static_cast<uint32_t> (q);
            b += char (u & 0xff);
            b += char ((u >> 8) & 0xff);
            b += char ((u >> 16) & 0xff);
        }
    if (dataBytes & 1u) b += char (0);   // RIFF chunks are word aligned

    std::ofstream f (path, std::ios::binary | std::ios::trunc);
    if (! f) return false;
    f.write (b.data(), static_cast<std::streamsize> (b.size()));
    return static_cast<bool> (f);
}

//==============================================================================
// Loudness of each lane's sounds (LUFS, as loudness() measures them). Against
// the kick: snare -5 LU, clap -8, closed hat -13, open hat -6, tom -3, perc -6,
// cymbal -8, so that at equal faders no dense or long sound buries the kick.
constexpr double kKick = -14.5;
constexpr double kSnare = kKick - 5.0, kClap = kKick - 8.0, kClosedHat = kKick - 13.0, kOpenHat = kKick - 6.0;
constexpr double kTom = kKick - 3.0, kPerc = kKick - 6.0, kCymbal = kKick - 8.0;

struct KitSound
{
    std::string name;
    double lufs;
    std::function<Sound()> render;
};

std::vector<KitSound> buildKit()
{
    std::vector<KitSound> kit;
    auto add = [&kit] (const char* name, double lufs, std::function<Sound()> render) { kit.push_back ({ name, lufs, std::move (render) }); };

    // ---- Kicks ---------------------------------------------------------------
    add ("Kick_1", kKick, [] {   // deep, clean sine kick with a small click
        return mono (makeKick ({ 155, 47, 0.032, 0.010, 0.17, 1.3, 0.30, 3200, 0.0030, 1.15, 3500 }, 101));
    });
    add ("Kick_2", kKick, [] {   // short, punchy, tight
        return mono (makeKick ({ 235, 58, 0.018, 0.030, 0.065, 0.6, 0.45, 4200, 0.0022, 1.9, 2500 }, 102));
    });
    add ("Kick_3", kKick, [] {   // long boomy sub, with a beater click on top
        KickParams p { 118, 43, 0.060, 0.040, 0.42, 2.88, 0.12, 2500, 0.0025, 1.35, 900, 0.25 };
        p.attackClick = 0.30; p.attackHz = 3600;
        return mono (makeKick (p, 103));
    });
    add ("Kick_4", kKick, [] {   // driven and saturated, with a hard click
        KickParams p { 190, 52, 0.028, 0.040, 0.14, 1.5, 0.35, 2800, 0.0030, 5.5, 650 };
        p.attackClick = 0.40; p.attackHz = 3000;
        return mono (makeKick (p, 104));
    });

    // ---- Snares --------------------------------------------------------------
    add ("Snare_1", kSnare, [] {  // classic: balanced head and wires
        return mono (makeSnare ({ 190, 0.18, 0.07, 0.80, 1.0, 0.060, 700, 7500, 0.35, 0.6, 3000, 0.8, 1.2 }, 201));
    });
    add ("Snare_2", kSnare, [] {  // tight and bright
        return mono (makeSnare ({ 240, 0.12, 0.05, 0.70, 1.0, 0.040, 1000, 9000, 0.25, 0.8, 4000, 0.6, 1.3 }, 202));
    });
    add ("Snare_3", kSnare, [] {  // fat and loose, low tuning, rattling wires
        return mono (makeSnare ({ 165, 0.25, 0.085, 0.90, 1.1, 0.070, 550, 6500, 0.5, 0.5, 2200, 0.9, 1.6 }, 203));
    });
    add ("Snare_4", kSnare, [] {  // rimmy, tight, high tuning
        SnareParams p { 330, 0.08, 0.045, 0.70, 0.8, 0.035, 1200, 8500, 0.2, 0.7, 5000, 0.5, 1.4 };
        p.rimLevel = 0.8;
        return mono (makeSnare (p, 204));
    });

    // ---- Claps ---------------------------------------------------------------
    add ("Clap_1", kClap, [] {   // classic: four uneven bursts
        return mono (makeClap ({ { 0.0, 0.0085, 0.0195, 0.0275 }, { 0.8, 0.7, 0.9, 1.0 }, { 1150, 1250, 1100, 1200 },
                                 0.0040, 1.4, 0.55, 0.035, 1200, 500, 9000, 0.45, 1.0 }, 301));
    });
    add ("Clap_2", kClap, [] {   // tight and bright, three bursts
        return mono (makeClap ({ { 0.0, 0.006, 0.0145 }, { 0.75, 0.85, 1.0 }, { 1900, 2100, 1800 },
                                 0.0030, 1.6, 0.45, 0.025, 2000, 800, 11000, 0.35, 1.2 }, 302));
    });
    add ("Clap_3", kClap, [] {   // low and thick, five loose bursts
        return mono (makeClap ({ { 0.0, 0.0105, 0.019, 0.031, 0.0375 }, { 0.6, 0.8, 0.7, 0.9, 1.0 }, { 900, 980, 850, 1000, 920 },
                                 0.0050, 1.1, 0.6, 0.045, 850, 300, 7000, 0.5, 1.6 }, 303));
    });
    add ("Clap_4", kClap, [] {   // a group of clappers
        ClapParams p = groupClap (7, 304);
        p.burstTau = 0.0045; p.bandQ = 1.2;
        p.tailLevel = 0.7; p.tailTau = 0.050; p.tailHz = 1300;
        p.hpHz = 450; p.lpHz = 10000; p.length = 0.55; p.drive = 1.0;
        return mono (makeClap (p, 304));
    });

    // ---- Closed hats ---------------------------------------------------------
    add ("Hat_Closed_1", kClosedHat, [] {   // classic metallic tick
        return makeHat ({ 1.00, 1, 0.45, 4400, 1.3, 8000, 1.0, 0.030, 1.2, 0.014, 0.15, 0.07, 0.30, 0.45, false }, 401);
    });
    add ("Hat_Closed_2", kClosedHat, [] {   // very short, crisp and bright
        return makeHat ({ 1.45, 2, 0.40, 5400, 1.2, 10000, 1.0, 0.018, 1.8, 0.009, 0.10, 0.04, 0.15, 0.3, false }, 402);
    });
    add ("Hat_Closed_3", kClosedHat, [] {   // soft, dark and noisy
        return makeHat ({ 0.90, 1, 0.65, 3000, 1.1, 7000, 1.0, 0.040, 0.6, 0.020, 0.15, 0.08, 0.45, 0.5, false }, 403);
    });
    add ("Hat_Closed_4", kClosedHat, [] {   // thick: two clusters, lower
        return makeHat ({ 0.62, 2, 0.30, 4400, 0.8, 9000, 1.0, 0.032, 1.5, 0.016, 0.2, 0.08, 0.8, 0.5, false }, 404);
    });

    // ---- Open hats -----------------------------------------------------------
    add ("Hat_Open_1", kOpenHat, [] {   // classic open hat
        return makeHat ({ 1.00, 1, 0.40, 4600, 1.3, 8000, 1.0, 0.22, 1.2, 0.10, 0.35, 0.40, 0.15, 2.2, true }, 501);
    });
    add ("Hat_Open_2", kOpenHat, [] {   // long and sizzly
        return makeHat ({ 1.25, 2, 0.45, 5000, 1.2, 10000, 1.0, 0.32, 1.6, 0.16, 0.4, 0.40, 0.08, 2.7, true }, 502);
    });
    add ("Hat_Open_3", kOpenHat, [] {   // short, half-open
        return makeHat ({ 1.10, 1, 0.45, 3800, 1.0, 8500, 1.0, 0.11, 0.9, 0.05, 0.3, 0.22, 0.40, 1.4, true }, 503);
    });
    add ("Hat_Open_4", kOpenHat, [] {   // low-tuned, trashy
        return makeHat ({ 0.66, 2, 0.30, 3400, 0.9, 7500, 1.0, 0.28, 1.0, 0.14, 0.4, 0.38, 0.15, 2.5, true }, 504);
    });

    // ---- Toms ----------------------------------------------------------------
    add ("Tom_1", kTom, [] { return mono (makeTom ({ 92, 0.45, 0.060, 0.32, 2.4, 0.5, 1.2, 700, 0.5 }, 601)); });    // floor
    add ("Tom_2", kTom, [] { return mono (makeTom ({ 122, 0.40, 0.050, 0.26, 2.0, 0.5, 1.2, 900, 0.5 }, 602)); });   // low
    add ("Tom_3", kTom, [] { return mono (makeTom ({ 162, 0.35, 0.040, 0.21, 1.6, 0.45, 1.2, 1200, 0.5 }, 603)); }); // mid
    add ("Tom_4", kTom, [] { return mono (makeTom ({ 218, 0.30, 0.032, 0.17, 1.3, 0.4, 0.9, 1600, 0.5 }, 604)); });  // high

    // ---- Percussion ----------------------------------------------------------
    add ("Perc_1", kPerc, [] { return mono (makeRim (701)); });
    add ("Perc_2", kPerc, [] { return mono (makeClave (702)); });
    add ("Perc_3", kPerc, [] { return mono (makeCowbell (703)); });
    add ("Perc_4", kPerc, [] { return mono (makeConga (704)); });

    // ---- Cymbals -------------------------------------------------------------
    add ("Cymbal_1", kCymbal, [] {   // crash: wide, bright, blooming
        CymbalParams p { 500, 320, 16000, 2.0, 4000, 6.0, 1.2, 0.60, 0.25, 0.60, 3.0,
                         0.6, 10000, 4000, 0.5, 0.7, 1.0, 0.5, 0.02, 2.88 };
        return makeCymbal (p, 801);
    });
    add ("Cymbal_2", kCymbal, [] {   // ride: stick ping, quiet wash, bell
        CymbalParams p { 400, 1500, 15000, 1.0, 6000, 4.0, 1.0, 0.60, 0.25, 0.60, 1.5,
                         0.25, 9000, 5000, 0.3, 0.5, 1.5, 0.8, 0.0, 2.88 };
        p.washLevel = 0.5;
        p.bellLevel = 0.3; p.bellHz = 820; p.bellTau = 0.9;
        p.pingLevel = 1.2; p.pingTau = 0.04;
        return makeCymbal (p, 802);
    });
    add ("Cymbal_3", kCymbal, [] {   // splash: small, fast and bright
        CymbalParams p { 400, 600, 16000, 3.0, 7000, 6.0, 1.0, 0.40, 0.30, 0.40, 4.0,
                         0.6, 12000, 5000, 0.25, 0.35, 1.0, 0.6, 0.005, 1.8 };
        return makeCymbal (p, 803);
    });
    add ("Cymbal_4", kCymbal, [] {   // china: low, trashy and driven
        CymbalParams p { 400, 350, 14000, 1.0, 2500, 8.0, 1.2, 0.45, 0.25, 0.45, 22.0,
                         0.5, 8000, 2500, 0.3, 0.45, 0.9, 0.5, 0.005, 2.5 };
        p.drive = 2.5; p.driveBias = 0.3;
        return makeCymbal (p, 804);
    });

    return kit;
}
} // namespace

int main (int argc, char** argv)
{
    std::string outDir;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--oversample") == 0 && i + 1 < argc)
            gOversample = std::max (1, std::atoi (argv[++i]));
        else if (outDir.empty())
            outDir = argv[i];
        else
            outDir.clear(), i = argc;
    }
    if (outDir.empty())
    {
        std::fprintf (stderr, "usage: %s [--oversample N] <outdir>\n", argv[0]);
        return 2;
    }

    int failures = 0;
    std::printf ("%-14s %7s %3s %8s %8s %9s\n", "sound", "length", "ch", "LUFS", "peak", "end dB");
    for (const auto& entry : buildKit())
    {
        const Finished f = finalise (entry.render(), entry.lufs);
        const double seconds = f.sound.left.size() / kSampleRate;
        std::printf ("%-14s %6.3fs %3d %8.2f %8.2f %9.1f\n", entry.name.c_str(), seconds, f.sound.stereo() ? 2 : 1,
                     f.lufs, f.peakDb, f.endDb);
        if (f.peakDb > kMaxPeakDb || f.endDb > -40.0 || seconds < 0.05 || seconds > 2.9)
        {
            std::fprintf (stderr, "kitgen: %s is out of range (peak %.2f dBFS, end %.1f dB, %.3f s)\n",
                          entry.name.c_str(), f.peakDb, f.endDb, seconds);
            ++failures;
        }
        const std::string path = outDir + "/" + entry.name + ".wav";
        if (! writeWav24 (path, f.sound))
        {
            std::fprintf (stderr, "kitgen: could not write %s\n", path.c_str());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
