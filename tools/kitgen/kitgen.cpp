// Tindra built-in kit generator.
//
// Synthesises the 32 factory drum sounds (8 lanes x 4 variations) from
// scratch and writes them as 44.1 kHz / 24-bit / mono WAV files.
// Everything is deterministic: every sound owns a fixed PRNG seed, so two
// runs produce byte-identical files.
//
// Build:  g++ -O2 -std=c++17 tools/kitgen/kitgen.cpp -o /tmp/kitgen
// Run:    /tmp/kitgen resources
//
// Copyright (c) Quillfern.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace
{
constexpr double kSampleRate = 44100.0;
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

constexpr double kTargetPeak = 0.891;   // -1 dBFS: the working level, at which tails are trimmed
constexpr double kOutputPeak = 0.398;   // -8 dBFS: the written level, leaving the mix its headroom
constexpr double kTrimDb = -70.0;       // tail is cut once it stays below this
constexpr double kMaxSeconds = 2.88;    // hard ceiling for any sound
constexpr int kFadeInSamples = 12;      // ~0.27 ms, just enough to start at zero
constexpr int kFadeOutSamples = 220;    // ~5 ms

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
};

// One-pole low-pass, used for gentle tone shaping.
struct OnePoleLP
{
    explicit OnePoleLP (double freq) : a (std::exp (-kTwoPi * freq / kSampleRate)) {}
    double process (double x) { y = flushTiny ((1.0 - a) * x + a * y); return y; }
    double a, y = 0;
};

//==============================================================================
// Band-limited square via PolyBLEP, so the metallic banks stay clean up top.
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

// Six detuned, inharmonic square partials: the classic metallic cluster.
struct MetalBank
{
    explicit MetalBank (double scale, uint32_t seed)
    {
        static const double ratios[6] = { 205.3, 304.4, 369.6, 522.7, 540.0, 800.0 };
        Rng r (seed);
        for (double f : ratios)
            oscs.emplace_back (f * scale, 0.5 + 0.5 * r.white());
    }

    double next()
    {
        double s = 0;
        for (auto& o : oscs) s += o.next();
        return s / 6.0;
    }

    std::vector<Square> oscs;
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

// 1 until (len - fade), then a raised-cosine down to 0 at len. Keeps tails finite.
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

inline double softClip (double x, double drive) { return std::tanh (x * drive) / std::tanh (drive); }

//==============================================================================
// Kicks
struct KickParams
{
    double startHz, endHz, pitchTau;
    double hold, ampTau, length;
    double clickLevel, clickHz, clickTau;
    double drive, lowPassHz;
    double subLevel = 0.0; // extra pure sine at endHz for weight
};

Buffer makeKick (const KickParams& p, uint32_t seed)
{
    Rng rng (seed);
    const int n = toSamples (p.length);
    Buffer out (n);
    SweepSine body (p.startHz, p.endHz, p.pitchTau);
    SweepSine sub (p.endHz * 1.6, p.endHz, p.pitchTau * 2.0);
    Biquad clickBp = Biquad::bandPass (p.clickHz, 0.8);
    Biquad tickBp = Biquad::bandPass (p.clickHz * 0.45, 1.5);
    Biquad lp1 = Biquad::lowPass (p.lowPassHz, 0.707), lp2 = Biquad::lowPass (p.lowPassHz * 1.5, 0.6);

    for (int i = 0; i < n; ++i)
    {
        const double t = i / kSampleRate;
        const double env = holdDecay (t, p.hold, p.ampTau) * gate (t, p.length, p.length * 0.3);
        double s = body.next() * env;
        s += p.subLevel * sub.next() * holdDecay (t, p.hold, p.ampTau * 1.3) * gate (t, p.length, p.length * 0.3);

        const double noise = rng.white();
        const double click = clickBp.process (noise) * expEnv (t, p.clickTau) * 3.0
                           + tickBp.process (noise) * expEnv (t, p.clickTau * 0.6) * 2.0;
        s += p.clickLevel * click * attack (t, 0.0002);

        if (p.drive > 0) s = softClip (s, p.drive);
        s = lp2.process (lp1.process (s));
        out[i] = s;
    }
    return out;
}

//==============================================================================
// Snares
struct SnareParams
{
    double toneA, toneB, toneBend, toneTauA, toneTauB, toneLevel;
    double noiseHp, noiseLp, noisePeakHz, noisePeakDb, noiseTau, noiseLevel;
    double length, drive;
    double rimLevel = 0.0; // short bright click for rimmy sounds
};

Buffer makeSnare (const SnareParams& p, uint32_t seed)
{
    Rng rng (seed);
    const int n = toSamples (p.length);
    Buffer out (n);
    SweepSine a (p.toneA * (1.0 + p.toneBend), p.toneA, 0.012);
    SweepSine b (p.toneB * (1.0 + p.toneBend), p.toneB, 0.010);
    Biquad hp1 = Biquad::highPass (p.noiseHp, 0.707), hp2 = Biquad::highPass (p.noiseHp, 0.707);
    Biquad lp = Biquad::lowPass (p.noiseLp, 0.707), lp2 = Biquad::lowPass (p.noiseLp * 1.4, 0.707);
    Biquad pk = Biquad::peak (p.noisePeakHz, 1.2, p.noisePeakDb);
    Biquad rimBp = Biquad::bandPass (1750.0, 6.0), rimBp2 = Biquad::bandPass (3900.0, 4.0);

    for (int i = 0; i < n; ++i)
    {
        const double t = i / kSampleRate;
        const double g = gate (t, p.length, p.length * 0.35);
        const double tone = (a.next() * expEnv (t, p.toneTauA) + 0.7 * b.next() * expEnv (t, p.toneTauB)) * p.toneLevel;

        const double w = rng.white();
        double nz = pk.process (lp2.process (lp.process (hp2.process (hp1.process (w)))));
        nz *= p.noiseLevel * (0.65 * expEnv (t, p.noiseTau) + 0.35 * expEnv (t, p.noiseTau * 0.25)) * attack (t, 0.0008);

        double rim = 0;
        if (p.rimLevel > 0)
        {
            const double burst = w * expEnv (t, 0.0015);
            rim = p.rimLevel * (rimBp.process (burst) * 6.0 + rimBp2.process (burst) * 4.0) * expEnv (t, 0.02);
        }

        double s = (tone + nz + rim) * g;
        if (p.drive > 0) s = softClip (s, p.drive);
        out[i] = s;
    }
    return out;
}

//==============================================================================
// Claps
struct ClapParams
{
    std::vector<double> burstTimes; // seconds
    std::vector<double> burstGains;
    double burstTau, tailTau, tailLevel;
    double bandHz, bandQ, hpHz;
    double roomLevel, roomTau, roomHz;
    double length, drive;
};

Buffer makeClap (const ClapParams& p, uint32_t seed)
{
    Rng rng (seed);
    Rng roomRng (seed ^ 0x5bd1e995u);
    const int n = toSamples (p.length);
    Buffer out (n);
    Biquad bp1 = Biquad::bandPass (p.bandHz, p.bandQ), bp2 = Biquad::bandPass (p.bandHz * 1.35, p.bandQ * 0.8);
    Biquad hp = Biquad::highPass (p.hpHz, 0.707);
    Biquad lp = Biquad::lowPass (p.bandHz * 3.2, 0.707);
    Biquad roomBp = Biquad::bandPass (p.roomHz, 0.6);
    Biquad roomLp = Biquad::lowPass (p.roomHz * 2.5, 0.707);
    const double lastBurst = p.burstTimes.back();

    for (int i = 0; i < n; ++i)
    {
        const double t = i / kSampleRate;
        double env = 0;
        for (size_t k = 0; k < p.burstTimes.size(); ++k)
        {
            const double u = t - p.burstTimes[k];
            if (u >= 0) env += p.burstGains[k] * attack (u, 0.0004) * std::exp (-u / p.burstTau);
        }
        env += p.tailLevel * (t >= lastBurst ? attack (t - lastBurst, 0.001) * std::exp (-(t - lastBurst) / p.tailTau) : 0.0);

        const double w = rng.white();
        double s = (bp1.process (w) + 0.6 * bp2.process (w));
        s = lp.process (hp.process (s)) * env;

        if (p.roomLevel > 0)
        {
            const double u = t - lastBurst * 0.5;
            const double roomEnv = u < 0 ? 0.0 : attack (u, 0.012) * std::exp (-u / p.roomTau);
            s += p.roomLevel * roomLp.process (roomBp.process (roomRng.white())) * roomEnv;
        }

        s *= gate (t, p.length, p.length * 0.3);
        if (p.drive > 0) s = softClip (s * 3.0, p.drive);
        out[i] = s;
    }
    return out;
}

//==============================================================================
// Hats (closed and open share the same metallic voice)
struct HatParams
{
    double scale;
    double hpHz, bandHz, bandQ, bandDb;
    double noiseMix;       // 0 = pure metal, 1 = pure noise
    double tauFast, tauSlow, slowMix;
    double length, fade;
    double lpHz = 16000.0;
};

Buffer makeHat (const HatParams& p, uint32_t seed)
{
    Rng rng (seed);
    MetalBank metal (p.scale, seed * 2654435761u + 1u);
    const int n = toSamples (p.length);
    Buffer out (n);
    Biquad hp1 = Biquad::highPass (p.hpHz, 0.707), hp2 = Biquad::highPass (p.hpHz, 0.707);
    Biquad band = Biquad::peak (p.bandHz, p.bandQ, p.bandDb);
    Biquad lp = Biquad::lowPass (p.lpHz, 0.707);

    for (int i = 0; i < n; ++i)
    {
        const double t = i / kSampleRate;
        const double src = (1.0 - p.noiseMix) * metal.next() + p.noiseMix * rng.white();
        double s = lp.process (band.process (hp2.process (hp1.process (src))));
        const double env = ((1.0 - p.slowMix) * expEnv (t, p.tauFast) + p.slowMix * expEnv (t, p.tauSlow))
                         * attack (t, 0.0004) * gate (t, p.length, p.fade);
        out[i] = s * env;
    }
    return out;
}

//==============================================================================
// Cymbals: two metal banks ring-modulated for a dense inharmonic spread,
// mixed with shaped noise.
struct CymbalParams
{
    double scaleA, scaleB;
    double ringMix, noiseMix;
    double hpHz, bandHz, bandDb, lpHz;
    double tauFast, tauSlow, slowMix;
    double length, fade;
    double drive = 0.0;
    double bellLevel = 0.0, bellHz = 0.0, bellTau = 0.3;
};

Buffer makeCymbal (const CymbalParams& p, uint32_t seed)
{
    Rng rng (seed);
    MetalBank a (p.scaleA, seed + 11u), b (p.scaleB, seed + 23u);
    const int n = toSamples (p.length);
    Buffer out (n);
    Biquad hp1 = Biquad::highPass (p.hpHz, 0.707), hp2 = Biquad::highPass (p.hpHz, 0.707);
    Biquad band = Biquad::peak (p.bandHz, 0.9, p.bandDb);
    Biquad lp = Biquad::lowPass (p.lpHz, 0.707);
    Biquad noiseTilt = Biquad::peak (p.bandHz * 1.3, 0.7, 4.0);
    const double bellRatios[3] = { 1.0, 1.483, 2.213 };
    double bellPhase[3] = { 0, 0, 0 };

    for (int i = 0; i < n; ++i)
    {
        const double t = i / kSampleRate;
        const double ma = a.next(), mb = b.next();
        double metal = (1.0 - p.ringMix) * 0.5 * (ma + mb) + p.ringMix * ma * mb * 2.0;
        if (p.drive > 0) metal = softClip (metal, p.drive);
        const double src = (1.0 - p.noiseMix) * metal + p.noiseMix * noiseTilt.process (rng.white());
        double s = lp.process (band.process (hp2.process (hp1.process (src))));

        const double env = ((1.0 - p.slowMix) * expEnv (t, p.tauFast) + p.slowMix * expEnv (t, p.tauSlow))
                         * attack (t, 0.0015) * gate (t, p.length, p.fade);
        s *= env;

        if (p.bellLevel > 0)
        {
            double bell = 0;
            for (int k = 0; k < 3; ++k)
            {
                bell += std::sin (bellPhase[k]) / (1.0 + k);
                bellPhase[k] = std::fmod (bellPhase[k] + kTwoPi * p.bellHz * bellRatios[k] / kSampleRate, kTwoPi);
            }
            s += p.bellLevel * bell * expEnv (t, p.bellTau) * attack (t, 0.001) * gate (t, p.length, p.fade);
        }
        out[i] = s;
    }
    return out;
}

//==============================================================================
// Toms: tuned membrane with a pitch drop, an overtone mode and a stick noise.
struct TomParams
{
    double hz, bend, bendTau, ampTau, length;
    double overtoneLevel, noiseLevel, noiseHz;
};

Buffer makeTom (const TomParams& p, uint32_t seed)
{
    Rng rng (seed);
    const int n = toSamples (p.length);
    Buffer out (n);
    SweepSine body (p.hz * (1.0 + p.bend), p.hz, p.bendTau);
    SweepSine mode2 (p.hz * 1.593 * (1.0 + p.bend), p.hz * 1.593, p.bendTau);
    SweepSine mode3 (p.hz * 2.136 * (1.0 + p.bend), p.hz * 2.136, p.bendTau);
    Biquad nbp = Biquad::bandPass (p.noiseHz, 1.0);
    OnePoleLP tone (p.hz * 14.0);

    for (int i = 0; i < n; ++i)
    {
        const double t = i / kSampleRate;
        const double g = gate (t, p.length, p.length * 0.3);
        double s = body.next() * holdDecay (t, 0.004, p.ampTau);
        s += p.overtoneLevel * mode2.next() * expEnv (t, p.ampTau * 0.35);
        s += p.overtoneLevel * 0.5 * mode3.next() * expEnv (t, p.ampTau * 0.2);
        s += p.noiseLevel * nbp.process (rng.white()) * expEnv (t, 0.010) * attack (t, 0.0003) * 2.5;
        s = softClip (tone.process (s) * g, 1.3);
        out[i] = s;
    }
    return out;
}

//==============================================================================
// Percussion
Buffer makeRim (uint32_t seed)
{
    Rng rng (seed);
    const double len = 0.16;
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
        s = softClip (hp.process (s) * gate (t, len, 0.05), 1.8);
        out[i] = s;
    }
    return out;
}

Buffer makeClave (uint32_t)
{
    // a single very resonant ping, struck by a short impulse
    const double len = 0.26;
    const int n = toSamples (len);
    Buffer out (n);
    double ph = 0, ph2 = 0;
    for (int i = 0; i < n; ++i)
    {
        const double t = i / kSampleRate;
        const double f = 2480.0 * (1.0 + 0.015 * std::exp (-t / 0.004));
        double s = std::sin (ph) * expEnv (t, 0.030) + 0.12 * std::sin (ph2) * expEnv (t, 0.008);
        ph = std::fmod (ph + kTwoPi * f / kSampleRate, kTwoPi);
        ph2 = std::fmod (ph2 + kTwoPi * 5130.0 / kSampleRate, kTwoPi);
        out[i] = s * gate (t, len, 0.06);
    }
    return out;
}

Buffer makeCowbell (uint32_t)
{
    const double len = 0.62;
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
        s = hp.process (s) * env * attack (t, 0.0005) * gate (t, len, 0.12);
        out[i] = softClip (s, 1.4);
    }
    return out;
}

Buffer makeConga (uint32_t seed)
{
    Rng rng (seed);
    const double len = 0.62;
    const int n = toSamples (len);
    Buffer out (n);
    SweepSine body (362.0, 330.0, 0.025);
    SweepSine mode2 (362.0 * 1.52, 330.0 * 1.52, 0.02);
    Biquad slap = Biquad::bandPass (1900.0, 1.3);
    OnePoleLP soft (4500.0);

    for (int i = 0; i < n; ++i)
    {
        const double t = i / kSampleRate;
        double s = body.next() * holdDecay (t, 0.003, 0.11)
                 + 0.3 * mode2.next() * expEnv (t, 0.035)
                 + 0.9 * slap.process (rng.white()) * expEnv (t, 0.006) * attack (t, 0.0003);
        s = softClip (soft.process (s) * gate (t, len, 0.15), 1.2);
        out[i] = s;
    }
    return out;
}

//==============================================================================
// Post-processing shared by every sound.
Buffer finalise (Buffer x)
{
    // DC removal: 2nd-order high-pass at 12 Hz
    Biquad dc = Biquad::highPass (12.0, 0.707);
    for (auto& s : x) s = dc.process (s);

    const int maxLen = toSamples (kMaxSeconds);
    if (static_cast<int> (x.size()) > maxLen) x.resize (maxLen);

    double peak = 0;
    for (double s : x) peak = std::max (peak, std::fabs (s));
    if (peak <= 0) return x;
    for (auto& s : x) s *= kTargetPeak / peak;

    // Trim the tail once it is below the floor for good
    const double floorLevel = std::pow (10.0, kTrimDb / 20.0);
    int last = 0;
    for (int i = static_cast<int> (x.size()) - 1; i >= 0; --i)
        if (std::fabs (x[i]) > floorLevel) { last = i; break; }
    const int len = std::min (static_cast<int> (x.size()), last + 1 + kFadeOutSamples);
    x.resize (len);

    // Fade window: short rise, flat, raised-cosine fall to exactly zero
    Buffer w (len, 1.0);
    for (int i = 0; i < std::min (kFadeInSamples, len); ++i)
        w[i] = 0.5 * (1.0 - std::cos (kPi * i / kFadeInSamples));
    const int fadeOut = std::min (kFadeOutSamples, len);
    for (int i = 0; i < fadeOut; ++i)
    {
        const double u = static_cast<double> (i + 1) / fadeOut; // 1/fadeOut .. 1
        w[len - fadeOut + i] *= 0.5 * (1.0 + std::cos (kPi * u));
    }
    for (int i = 0; i < len; ++i) x[i] *= w[i];

    // Remove whatever mean remains, shaped by the same window so the ends stay at zero
    double sumX = 0, sumW = 0;
    for (int i = 0; i < len; ++i) { sumX += x[i]; sumW += w[i]; }
    const double c = sumX / sumW;
    for (int i = 0; i < len; ++i) x[i] -= c * w[i];

    peak = 0;
    for (double s : x) peak = std::max (peak, std::fabs (s));
    for (auto& s : x) s = flushTiny (s * kOutputPeak / peak);
    return x;
}

//==============================================================================
void put16 (std::string& b, uint16_t v) { b += char (v & 0xff); b += char ((v >> 8) & 0xff); }
void put32 (std::string& b, uint32_t v) { for (int k = 0; k < 4; ++k) b += char ((v >> (8 * k)) & 0xff); }

bool writeWav24 (const std::string& path, const Buffer& x)
{
    const uint32_t numSamples = static_cast<uint32_t> (x.size());
    const uint32_t dataBytes = numSamples * 3u;
    std::string b;
    b.reserve (44 + dataBytes + 1);
    b += "RIFF";
    put32 (b, 36u + dataBytes + (dataBytes & 1u));
    b += "WAVE";
    b += "fmt ";
    put32 (b, 16);
    put16 (b, 1);                 // PCM
    put16 (b, 1);                 // mono
    put32 (b, 44100);
    put32 (b, 44100u * 3u);       // byte rate
    put16 (b, 3);                 // block align
    put16 (b, 24);
    b += "data";
    put32 (b, dataBytes);
    for (double s : x)
    {
        const double c = std::max (-1.0, std::min (1.0, s));
        int32_t v = static_cast<int32_t> (std::lround (c * 8388607.0));
        v = std::max (-8388608, std::min (8388607, v));
        const uint32_t u = static_cast<uint32_t> (v);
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
struct Sound
{
    std::string name;
    std::function<Buffer()> render;
};

std::vector<Sound> buildKit()
{
    std::vector<Sound> kit;

    // ---- Kicks ---------------------------------------------------------------
    kit.push_back ({ "Kick_1", [] {   // deep, clean sine kick with a small click
        return makeKick ({ 155, 47, 0.032, 0.010, 0.17, 0.95, 0.30, 3200, 0.0030, 1.15, 3500, 0.0 }, 101);
    } });
    kit.push_back ({ "Kick_2", [] {   // short, punchy, tight
        return makeKick ({ 235, 58, 0.018, 0.030, 0.065, 0.45, 0.45, 4200, 0.0022, 1.9, 2500, 0.0 }, 102);
    } });
    kit.push_back ({ "Kick_3", [] {   // long boomy sub
        return makeKick ({ 118, 43, 0.060, 0.040, 0.42, 2.6, 0.12, 2500, 0.0025, 1.35, 900, 0.25 }, 103);
    } });
    kit.push_back ({ "Kick_4", [] {   // driven and saturated
        return makeKick ({ 190, 52, 0.028, 0.040, 0.14, 0.80, 0.35, 2800, 0.0030, 5.5, 650, 0.0 }, 104);
    } });

    // ---- Snares --------------------------------------------------------------
    kit.push_back ({ "Snare_1", [] {  // classic: balanced body and wires
        return makeSnare ({ 185, 330, 0.20, 0.055, 0.030, 0.60, 1100, 6500, 3400, 3.0, 0.085, 1.0, 0.45, 1.1 }, 201);
    } });
    kit.push_back ({ "Snare_2", [] {  // tight and bright
        return makeSnare ({ 238, 400, 0.15, 0.030, 0.020, 0.55, 1700, 8000, 4600, 4.0, 0.050, 1.0, 0.30, 1.2 }, 202);
    } });
    kit.push_back ({ "Snare_3", [] {  // fat and loose, long wires
        return makeSnare ({ 168, 292, 0.28, 0.080, 0.045, 0.70, 850, 5500, 2400, 5.0, 0.150, 1.0, 0.75, 1.6 }, 203);
    } });
    kit.push_back ({ "Snare_4", [] {  // rimmy, tight, high tuning
        SnareParams p { 330, 520, 0.10, 0.035, 0.020, 0.50, 1600, 7500, 4200, 3.0, 0.035, 0.8, 0.30, 1.4 };
        p.rimLevel = 0.8;
        return makeSnare (p, 204);
    } });

    // ---- Claps ---------------------------------------------------------------
    kit.push_back ({ "Clap_1", [] {   // classic four-burst clap
        return makeClap ({ { 0.0, 0.010, 0.020, 0.030 }, { 1.0, 0.85, 0.9, 0.8 }, 0.0045, 0.115, 0.85,
                           1250, 1.4, 550, 0.0, 0.2, 1000, 0.70, 1.0 }, 301);
    } });
    kit.push_back ({ "Clap_2", [] {   // tight, bright, three bursts
        return makeClap ({ { 0.0, 0.0075, 0.015 }, { 1.0, 0.9, 0.95 }, 0.0035, 0.065, 0.8,
                           1850, 1.6, 800, 0.0, 0.2, 1500, 0.45, 1.2 }, 302);
    } });
    kit.push_back ({ "Clap_3", [] {   // loose spread with a roomy tail
        return makeClap ({ { 0.0, 0.011, 0.024, 0.037 }, { 1.0, 0.75, 0.85, 0.7 }, 0.0050, 0.16, 0.7,
                           1100, 1.2, 450, 0.45, 0.30, 900, 1.30, 1.0 }, 303);
    } });
    kit.push_back ({ "Clap_4", [] {   // thick, driven, slightly lower band
        return makeClap ({ { 0.0, 0.012, 0.024, 0.033 }, { 1.0, 0.95, 0.8, 1.0 }, 0.0060, 0.20, 0.9,
                           950, 1.1, 400, 0.15, 0.2, 1400, 0.95, 2.0 }, 304);
    } });

    // ---- Closed hats ---------------------------------------------------------
    kit.push_back ({ "Hat_Closed_1", [] {   // classic metallic tick
        return makeHat ({ 1.00, 7000, 10000, 1.0, 6.0, 0.10, 0.018, 0.045, 0.15, 0.16, 0.08 }, 401);
    } });
    kit.push_back ({ "Hat_Closed_2", [] {   // very short and crisp
        return makeHat ({ 1.35, 9000, 12000, 1.2, 5.0, 0.15, 0.008, 0.025, 0.10, 0.075, 0.04 }, 402);
    } });
    kit.push_back ({ "Hat_Closed_3", [] {   // noisier, airy
        return makeHat ({ 1.10, 8000, 11000, 0.8, 4.0, 0.55, 0.022, 0.055, 0.20, 0.20, 0.09 }, 403);
    } });
    kit.push_back ({ "Hat_Closed_4", [] {   // darker, thicker metal
        return makeHat ({ 0.82, 6500, 8200, 1.4, 7.0, 0.05, 0.030, 0.060, 0.20, 0.22, 0.10, 13000 }, 404);
    } });

    // ---- Open hats -----------------------------------------------------------
    kit.push_back ({ "Hat_Open_1", [] {   // classic open hat
        return makeHat ({ 1.00, 7000, 10000, 1.0, 6.0, 0.12, 0.10, 0.26, 0.55, 0.75, 0.25 }, 501);
    } });
    kit.push_back ({ "Hat_Open_2", [] {   // long and sizzly
        return makeHat ({ 1.15, 7500, 11500, 0.9, 5.0, 0.35, 0.15, 0.40, 0.65, 1.15, 0.40 }, 502);
    } });
    kit.push_back ({ "Hat_Open_3", [] {   // short, half-open
        return makeHat ({ 1.25, 8000, 12000, 1.1, 5.0, 0.15, 0.05, 0.14, 0.45, 0.45, 0.18 }, 503);
    } });
    kit.push_back ({ "Hat_Open_4", [] {   // low-tuned, trashy
        return makeHat ({ 0.78, 6000, 8000, 1.2, 7.0, 0.08, 0.09, 0.30, 0.60, 0.95, 0.32, 14000 }, 504);
    } });

    // ---- Toms ----------------------------------------------------------------
    kit.push_back ({ "Tom_1", [] { return makeTom ({ 92, 0.55, 0.060, 0.26, 1.00, 0.22, 0.35, 900 }, 601); } });   // floor
    kit.push_back ({ "Tom_2", [] { return makeTom ({ 122, 0.50, 0.050, 0.20, 0.80, 0.22, 0.35, 1200 }, 602); } });  // low
    kit.push_back ({ "Tom_3", [] { return makeTom ({ 162, 0.45, 0.040, 0.16, 0.65, 0.20, 0.35, 1600 }, 603); } });  // mid
    kit.push_back ({ "Tom_4", [] { return makeTom ({ 218, 0.40, 0.032, 0.13, 0.55, 0.18, 0.35, 2200 }, 604); } });  // high

    // ---- Percussion ----------------------------------------------------------
    kit.push_back ({ "Perc_1", [] { return makeRim (701); } });
    kit.push_back ({ "Perc_2", [] { return makeClave (702); } });
    kit.push_back ({ "Perc_3", [] { return makeCowbell (703); } });
    kit.push_back ({ "Perc_4", [] { return makeConga (704); } });

    // ---- Cymbals -------------------------------------------------------------
    kit.push_back ({ "Cymbal_1", [] {   // bright crash
        return makeCymbal ({ 1.9, 2.7, 0.6, 0.35, 5000, 9000, 5.0, 17000, 0.08, 0.55, 0.75, 2.75, 0.80 }, 801);
    } });
    kit.push_back ({ "Cymbal_2", [] {   // ride with a bell ping
        CymbalParams p { 1.6, 2.3, 0.5, 0.20, 5500, 8500, 4.0, 15000, 0.05, 0.60, 0.55, 2.40, 0.70 };
        p.bellLevel = 0.10; p.bellHz = 5200; p.bellTau = 0.35;
        return makeCymbal (p, 802);
    } });
    kit.push_back ({ "Cymbal_3", [] {   // splash: fast and bright
        return makeCymbal ({ 2.2, 3.1, 0.7, 0.45, 6000, 10500, 5.0, 18000, 0.05, 0.30, 0.70, 1.70, 0.50 }, 803);
    } });
    kit.push_back ({ "Cymbal_4", [] {   // trashy, driven china
        CymbalParams p { 1.4, 2.05, 0.8, 0.25, 4800, 7500, 6.0, 15000, 0.06, 0.45, 0.70, 2.20, 0.65 };
        p.drive = 3.0;
        return makeCymbal (p, 804);
    } });

    return kit;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <outdir>\n", argv[0]);
        return 2;
    }
    const std::string outDir = argv[1];

    int failures = 0;
    for (const auto& sound : buildKit())
    {
        const Buffer audio = finalise (sound.render());
        const std::string path = outDir + "/" + sound.name + ".wav";
        if (! writeWav24 (path, audio))
        {
            std::fprintf (stderr, "kitgen: could not write %s\n", path.c_str());
            ++failures;
            continue;
        }
        std::printf ("%-14s %6.3f s\n", sound.name.c_str(), audio.size() / kSampleRate);
    }
    return failures == 0 ? 0 : 1;
}
