/*
 * Converts packed ARGB colours to hue, chroma and tone and back, with hue and chroma measured in
 * CAM16 and tone as L*. Going in, the constructor runs a colour through cam16FromArgb and
 * lstarFromArgb. Going out, solveHctToArgb tries findResultByJ first and falls back to
 * bisectToLimit when no sRGB colour has the requested chroma. Hct::from then measures the solved
 * colour again, so its fields describe the real 8-bit colour and not the request. Linear RGB and Y
 * run from 0 to 100 here, and both directions share one set of viewing conditions.
 */
#include "ui/theme/hct.h"
#include "ui/theme/hct_solver_tables.h"

#include <array>
#include <cmath>
#include <numbers>

// Kept operation for operation as in the reference (including its rounding and its
// matrices' printed digits): the palettes must agree bit for bit, and a reordered sum
// moves a tone across a rounding boundary now and then.
namespace zarvelo::ui::theme {
namespace {

using Vec3 = std::array<double, 3>;
constexpr double kPi = std::numbers::pi;

// The middle row equals kYFromLinrgb, so lstarFromArgb and the solver agree on luminance; its
// weights sum to 1, which puts white at Y = 100.
constexpr double kSrgbToXyz[3][3] = {
    {0.41233895, 0.35762064, 0.18051042},
    {0.2126, 0.7152, 0.0722},
    {0.01932141, 0.11916382, 0.95034478},
};
constexpr Vec3 kWhitePointD65 = {95.047, 100.0, 108.883};
using namespace hct_tables;
constexpr Vec3 kYFromLinrgb = {0.2126, 0.7152, 0.0722};

double signum(double x) { return x < 0 ? -1.0 : (x == 0 ? 0.0 : 1.0); }

double lerp(double start, double stop, double amount)
{
    return (1.0 - amount) * start + amount * stop;
}

double sanitizeDegrees(double degrees)
{
    // fmod keeps the sign of its input: -390 becomes -30 here, and the next step lifts it to 330.
    degrees = std::fmod(degrees, 360.0);
    if (degrees < 0)
        degrees += 360.0;
    return degrees;
}

// The reference rounds half up, as its language does.
int roundHalfUp(double x) { return static_cast<int>(std::floor(x + 0.5)); }

// The vector acts as a column despite its name: result i is the dot product of row i of m with it.
Vec3 matrixMultiply(const Vec3 &row, const double (&m)[3][3])
{
    return {row[0] * m[0][0] + row[1] * m[0][1] + row[2] * m[0][2],
            row[0] * m[1][0] + row[1] * m[1][1] + row[2] * m[1][2],
            row[0] * m[2][0] + row[1] * m[2][1] + row[2] * m[2][2]};
}

double linearized(int component)
{
    const double normalized = component / 255.0;
    // Near black the curve is a straight line, as a pure power would be too steep to invert there.
    // Component 10 (0.0392) takes the line and gives about 0.30; 11 (0.0431) takes the power.
    if (normalized <= 0.040449936)
        return normalized / 12.92 * 100.0;
    return std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
}

int delinearized(double component)
{
    const double normalized = component / 100.0;
    double value = 0.0;
    // Negative input also takes this branch, so pow does not get a negative base and return NaN.
    if (normalized <= 0.0031308)
        value = normalized * 12.92;
    else
        value = 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    const int rounded = roundHalfUp(value * 255.0);
    // The clamp must come before packing. An input of 101 rounds to 256, which argbFromRgb would
    // mask to 0, turning a full channel dark.
    return rounded < 0 ? 0 : (rounded > 255 ? 255 : rounded);
}

// Alpha is forced to FF, so no packed colour equals 0. findResultByJ relies on that to use 0 as
// its failure value.
Argb argbFromRgb(int r, int g, int b)
{
    return 0xFF000000u | (Argb(r & 255) << 16) | (Argb(g & 255) << 8) | Argb(b & 255);
}

Argb argbFromLinrgb(const Vec3 &linrgb)
{
    return argbFromRgb(delinearized(linrgb[0]), delinearized(linrgb[1]),
                       delinearized(linrgb[2]));
}

double labF(double t)
{
    constexpr double e = 216.0 / 24389.0;
    constexpr double kappa = 24389.0 / 27.0;
    if (t > e)
        return std::pow(t, 1.0 / 3.0);
    // At t = 0 this gives 16/116, which the L* formula 116 * f - 16 turns into exactly the 0
    // expected for black.
    return (kappa * t + 16) / 116;
}

double labInvf(double ft)
{
    constexpr double e = 216.0 / 24389.0;
    constexpr double kappa = 24389.0 / 27.0;
    const double ft3 = ft * ft * ft;
    // The cube is compared, not ft itself, so the switch falls at the same point as in labF. For
    // L* 50, ft is 66/116 and the cube 0.184, so yFromLstar returns about 18.4.
    if (ft3 > e)
        return ft3;
    return (116 * ft - 16) / kappa;
}

double yFromLstar(double lstar) { return 100.0 * labInvf((lstar + 16.0) / 116.0); }

Argb argbFromLstar(double lstar)
{
    const int component = delinearized(yFromLstar(lstar));
    return argbFromRgb(component, component, component);
}

struct ViewingConditions
{
    double n, aw, nbb, ncb, c, nc;
    Vec3 rgbD;
    double fl, fLRoot, z;
};

// sRGB under a mid-grey surround: the conditions every HCT value is defined in.
ViewingConditions makeDefaultViewingConditions()
{
    const Vec3 &xyz = kWhitePointD65;
    // With Y about 18.4 for L* 50, this comes to about 11.7.
    const double adaptingLuminance = (200.0 / kPi) * yFromLstar(50.0) / 100.0;
    const double backgroundLstar = 50.0;
    const double surround = 2.0;
    const double rW = xyz[0] * 0.401288 + xyz[1] * 0.650173 + xyz[2] * -0.051461;
    const double gW = xyz[0] * -0.250268 + xyz[1] * 1.204414 + xyz[2] * 0.045854;
    const double bW = xyz[0] * -0.002079 + xyz[1] * 0.048952 + xyz[2] * 0.953127;
    const double f = 0.8 + surround / 10.0;
    // A surround of 2.0 makes f 1.0, so the first branch is taken and c ends at 0.69.
    const double c = f >= 0.9 ? lerp(0.59, 0.69, (f - 0.9) * 10.0)
                              : lerp(0.525, 0.59, (f - 0.8) * 10.0);
    // Degree of adaptation to the white point, about 0.85 here. At 1 the white would be fully
    // discounted, at 0 not at all, hence the clamp to that range.
    double d = f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
    d = d > 1.0 ? 1.0 : (d < 0.0 ? 0.0 : d);
    const double nc = f;
    const Vec3 rgbD = {d * (100.0 / rW) + 1.0 - d, d * (100.0 / gW) + 1.0 - d,
                       d * (100.0 / bW) + 1.0 - d};
    const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
    const double k4 = k * k * k * k;
    const double k4F = 1.0 - k4;
    const double fl =
        k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
    const double n = yFromLstar(backgroundLstar) / xyz[1];
    const double z = 1.48 + std::sqrt(n);
    const double nbb = 0.725 / std::pow(n, 0.2);
    const double ncb = nbb;
    const Vec3 rgbAFactors = {std::pow((fl * rgbD[0] * rW) / 100.0, 0.42),
                              std::pow((fl * rgbD[1] * gW) / 100.0, 0.42),
                              std::pow((fl * rgbD[2] * bW) / 100.0, 0.42)};
    const Vec3 rgbA = {(400.0 * rgbAFactors[0]) / (rgbAFactors[0] + 27.13),
                       (400.0 * rgbAFactors[1]) / (rgbAFactors[1] + 27.13),
                       (400.0 * rgbAFactors[2]) / (rgbAFactors[2] + 27.13)};
    // The response of white itself. cam16FromArgb divides by it, which places white at a lightness
    // of 100.
    const double aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * nbb;
    // Filled by position, so this list must follow the field order of ViewingConditions; swapping
    // two doubles would still compile.
    return {n, aw, nbb, ncb, c, nc, rgbD, fl, std::pow(fl, 0.25), z};
}

const ViewingConditions &defaultViewingConditions()
{
    // Built on the first call, so a colour constructed during static initialisation elsewhere
    // still finds finished values.
    static const ViewingConditions vc = makeDefaultViewingConditions();
    return vc;
}

struct HueChroma
{
    double hue;
    double chroma;
};

// CAM16 hue and chroma of an sRGB colour.
HueChroma cam16FromArgb(Argb argb)
{
    const ViewingConditions &vc = defaultViewingConditions();
    const int red = int((argb & 0x00ff0000) >> 16);
    const int green = int((argb & 0x0000ff00) >> 8);
    const int blue = int(argb & 0x000000ff);
    const double redL = linearized(red);
    const double greenL = linearized(green);
    const double blueL = linearized(blue);
    const double x = 0.41233895 * redL + 0.35762064 * greenL + 0.18051042 * blueL;
    const double y = 0.2126 * redL + 0.7152 * greenL + 0.0722 * blueL;
    const double z = 0.01932141 * redL + 0.11916382 * greenL + 0.95034478 * blueL;
    const double rC = 0.401288 * x + 0.650173 * y - 0.051461 * z;
    const double gC = -0.250268 * x + 1.204414 * y + 0.045854 * z;
    const double bC = -0.002079 * x + 0.048952 * y + 0.953127 * z;
    const double rD = vc.rgbD[0] * rC;
    const double gD = vc.rgbD[1] * gC;
    const double bD = vc.rgbD[2] * bC;
    // The magnitude goes through pow and the sign returns two steps later, because a saturated
    // colour can have a negative response and a fractional power of it is NaN.
    const double rAF = std::pow((vc.fl * std::abs(rD)) / 100.0, 0.42);
    const double gAF = std::pow((vc.fl * std::abs(gD)) / 100.0, 0.42);
    const double bAF = std::pow((vc.fl * std::abs(bD)) / 100.0, 0.42);
    const double rA = (signum(rD) * 400.0 * rAF) / (rAF + 27.13);
    const double gA = (signum(gD) * 400.0 * gAF) / (gAF + 27.13);
    const double bA = (signum(bD) * 400.0 * bAF) / (bAF + 27.13);
    const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    const double u = (20.0 * rA + 20.0 * gA + 21.0 * bA) / 20.0;
    const double p2 = (40.0 * rA + 20.0 * gA + bA) / 20.0;
    const double atanDegrees = (std::atan2(b, a) * 180.0) / kPi;
    const double hue = sanitizeDegrees(atanDegrees);
    const double ac = p2 * vc.nbb;
    // Lightness serves only to scale chroma below; the tone of an Hct comes from L*, not from this
    // value.
    const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
    // Cosine repeats every 360 degrees, so the shift does not change eHue beyond rounding.
    // findResultByJ therefore leaves it out.
    const double huePrime = hue < 20.14 ? hue + 360 : hue;
    const double eHue = 0.25 * (std::cos((huePrime * kPi) / 180.0 + 2.0) + 3.8);
    const double p1 = (50000.0 / 13.0) * eHue * vc.nc * vc.ncb;
    // The 0.305 keeps the divisor above zero for black, where u is 0; black ends up with hue 0 and
    // chroma 0.
    const double t = (p1 * std::sqrt(a * a + b * b)) / (u + 0.305);
    const double alpha = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    return {hue, alpha * std::sqrt(j / 100.0)};
}

// --- Solver: from hue, chroma and L* straight to sRGB, without iterating over CAM16.

double sanitizeRadians(double angle) { return std::fmod(angle + kPi * 8, kPi * 2); }

// Same curve as delinearized but without rounding or clamping: the plane search needs to know
// where between two 8-bit values a coordinate lies.
double trueDelinearized(double component)
{
    const double normalized = component / 100.0;
    double value = 0.0;
    if (normalized <= 0.0031308)
        value = normalized * 12.92;
    else
        value = 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    return value * 255.0;
}

// Unlike the matching step in cam16FromArgb, this applies neither fl nor the division by 100, so
// the input must already carry that scale.
double chromaticAdaptation(double component)
{
    const double af = std::pow(std::abs(component), 0.42);
    return signum(component) * 400.0 * af / (af + 27.13);
}

// Returns radians from -pi to pi, while the solver's target hue runs from 0 to 2 pi. Compare the
// two only through areInCyclicOrder, which removes whole turns.
double hueOf(const Vec3 &linrgb)
{
    const Vec3 scaledDiscount = matrixMultiply(linrgb, kScaledDiscountFromLinrgb);
    const double rA = chromaticAdaptation(scaledDiscount[0]);
    const double gA = chromaticAdaptation(scaledDiscount[1]);
    const double bA = chromaticAdaptation(scaledDiscount[2]);
    const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    return std::atan2(b, a);
}

// True when, turning upwards from a, b is met before c. With a = 6.0, b = 0.1 and c = 1.0 the
// distances are about 0.38 and 1.28, so it holds across the wrap. If a equals c the result is
// false.
bool areInCyclicOrder(double a, double b, double c)
{
    return sanitizeRadians(b - a) < sanitizeRadians(c - a);
}

// Finds the point on the line from source to target whose given axis equals coordinate. The two
// must differ on that axis or this divides by zero. From (0, 20, 40) to (100, 60, 40), coordinate
// 25 on axis 0 gives (25, 30, 40).
Vec3 setCoordinate(const Vec3 &source, double coordinate, const Vec3 &target, int axis)
{
    const double t = (coordinate - source[axis]) / (target[axis] - source[axis]);
    return {source[0] + (target[0] - source[0]) * t, source[1] + (target[1] - source[1]) * t,
            source[2] + (target[2] - source[2]) * t};
}

bool isBounded(double x) { return 0.0 <= x && x <= 100.0; }

// The n-th intersection of the plane of constant Y with an edge of the RGB cube, or
// (-1, -1, -1) when that edge does not reach it.
Vec3 nthVertex(double y, int n)
{
    const double kR = kYFromLinrgb[0];
    const double kG = kYFromLinrgb[1];
    const double kB = kYFromLinrgb[2];
    // Edges 0-3 vary red, 4-7 green and 8-11 blue, while the other two channels sit at 0 or 100.
    // For y = 50 and n = 5, blue is 0 and red 100, so green is (50 - 21.26) / 0.7152, about 40.2.
    const double coordA = n % 4 <= 1 ? 0.0 : 100.0;
    const double coordB = n % 2 == 0 ? 0.0 : 100.0;
    const Vec3 none = {-1.0, -1.0, -1.0};
    if (n < 4) {
        const double g = coordA, b = coordB;
        const double r = (y - g * kG - b * kB) / kR;
        return isBounded(r) ? Vec3{r, g, b} : none;
    }
    if (n < 8) {
        const double b = coordA, r = coordB;
        const double g = (y - r * kR - b * kB) / kG;
        return isBounded(g) ? Vec3{r, g, b} : none;
    }
    const double r = coordA, g = coordB;
    const double b = (y - r * kR - g * kG) / kB;
    return isBounded(b) ? Vec3{r, g, b} : none;
}

// Finds two cube-edge points whose hues enclose the target, narrowing the arc from left to right
// as further vertices turn up inside it.
std::array<Vec3, 2> bisectToSegment(double y, double targetHue)
{
    Vec3 left = {-1.0, -1.0, -1.0};
    Vec3 right = left;
    double leftHue = 0.0;
    double rightHue = 0.0;
    bool initialized = false;
    bool uncut = true;
    for (int n = 0; n < 12; ++n) {
        const Vec3 mid = nthVertex(y, n);
        if (mid[0] < 0)
            continue;
        const double midHue = hueOf(mid);
        if (!initialized) {
            left = right = mid;
            leftHue = rightHue = midHue;
            initialized = true;
            continue;
        }
        // While both ends are the same vertex the arc is the full circle, which areInCyclicOrder
        // reports as empty. The flag forces the first split.
        if (uncut || areInCyclicOrder(leftHue, midHue, rightHue)) {
            uncut = false;
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rightHue = midHue;
            } else {
                left = mid;
                leftHue = midHue;
            }
        }
    }
    return {left, right};
}

// Plane k lies at 8-bit value k + 0.5, where rounding changes. For 100.2 the plane below is 99 and
// the one above is 100.
int criticalPlaneBelow(double x) { return int(std::floor(x - 0.5)); }
int criticalPlaneAbove(double x) { return int(std::ceil(x - 0.5)); }

// The most saturated colour of the hue at that Y: on the cube's surface, found by
// bisecting over the planes where a channel's 8-bit value changes.
Vec3 bisectToLimit(double y, double targetHue)
{
    const auto segment = bisectToSegment(y, targetHue);
    Vec3 left = segment[0];
    double leftHue = hueOf(left);
    Vec3 right = segment[1];
    for (int axis = 0; axis < 3; ++axis) {
        if (left[axis] == right[axis])
            continue;
        int lPlane = -1;
        int rPlane = 255;
        // Planes are rounded outwards so they enclose the segment: ends at 10.2 and 20.7 give
        // planes 9 and 21. With the functions swapped, part of the segment would be cut off.
        if (left[axis] < right[axis]) {
            lPlane = criticalPlaneBelow(trueDelinearized(left[axis]));
            rPlane = criticalPlaneAbove(trueDelinearized(right[axis]));
        } else {
            lPlane = criticalPlaneAbove(trueDelinearized(left[axis]));
            rPlane = criticalPlaneBelow(trueDelinearized(right[axis]));
        }
        // Plane numbers span at most -1 to 255, a width of 256, so eight halvings leave
        // neighbours.
        for (int i = 0; i < 8; ++i) {
            if (std::abs(rPlane - lPlane) <= 1)
                break;
            // With a gap of at least 2 the middle is strictly between the ends, so the outer
            // values -1 and 255 do not become table indices.
            const int mPlane = int(std::floor((lPlane + rPlane) / 2.0));
            const double midPlaneCoordinate = kCriticalPlanes[std::size_t(mPlane)];
            const Vec3 mid = setCoordinate(left, midPlaneCoordinate, right, axis);
            const double midHue = hueOf(mid);
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rPlane = mPlane;
            } else {
                left = mid;
                leftHue = midHue;
                lPlane = mPlane;
            }
        }
    }
    return {(left[0] + right[0]) / 2, (left[1] + right[1]) / 2, (left[2] + right[2]) / 2};
}

double inverseChromaticAdaptation(double adapted)
{
    const double adaptedAbs = std::abs(adapted);
    // Solves 400x / (x + 27.13) for x; an adapted value of 200 gives 27.13. Beyond 400 the
    // quotient turns negative, and the max keeps NaN out of pow.
    const double base = std::max(0.0, 27.13 * adaptedAbs / (400.0 - adaptedAbs));
    return signum(adapted) * std::pow(base, 1.0 / 0.42);
}

// Newton's method on J for the exact colour; 0 when it lies outside sRGB.
Argb findResultByJ(double hueRadians, double chroma, double y)
{
    const ViewingConditions &vc = defaultViewingConditions();
    // Only a starting guess: y = 25 starts at 55, and the rounds below correct it.
    double j = std::sqrt(y) * 11.0;
    const double tInnerCoeff = 1 / std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    const double eHue = 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
    const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
    const double hSin = std::sin(hueRadians);
    const double hCos = std::cos(hueRadians);
    for (int round = 0; round < 5; ++round) {
        const double jNormalized = j / 100.0;
        const double alpha = chroma == 0.0 || j == 0.0 ? 0.0 : chroma / std::sqrt(jNormalized);
        const double t = std::pow(alpha * tInnerCoeff, 1.0 / 0.9);
        const double ac = vc.aw * std::pow(jNormalized, 1.0 / vc.c / vc.z);
        const double p2 = ac / vc.nbb;
        // Length of the (a, b) vector that yields t at this hue. Since a and b are built along
        // hueRadians, hue and chroma hold in each round and only luminance is left to match.
        const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11 * t * hCos + 108.0 * t * hSin);
        const double a = gamma * hCos;
        const double b = gamma * hSin;
        // Inverts the p2, a and b sums of cam16FromArgb. With a = b = 0 the three responses are
        // 460/1403 of p2, and 61/20 of that is p2 again.
        const double rA = (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0;
        const double gA = (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0;
        const double bA = (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0;
        const Vec3 scaled = {inverseChromaticAdaptation(rA), inverseChromaticAdaptation(gA),
                             inverseChromaticAdaptation(bA)};
        const Vec3 linrgb = matrixMultiply(scaled, kLinrgbFromScaledDiscount);
        if (linrgb[0] < 0 || linrgb[1] < 0 || linrgb[2] < 0)
            return 0;
        const double fnj =
            kYFromLinrgb[0] * linrgb[0] + kYFromLinrgb[1] * linrgb[1] + kYFromLinrgb[2] * linrgb[2];
        // Also protects the Newton step, which divides by fnj.
        if (fnj <= 0)
            return 0;
        // The upper limit is tested only on the accepted round, because an early J may overshoot
        // and still settle inside the cube. The slack of 0.01 absorbs rounding, and delinearized
        // clamps it.
        if (round == 4 || std::abs(fnj - y) < 0.002) {
            if (linrgb[0] > 100.01 || linrgb[1] > 100.01 || linrgb[2] > 100.01)
                return 0;
            return argbFromLinrgb(linrgb);
        }
        // Takes the slope of Y over J as 2 * fnj / j, as if Y grew with J squared. With j = 50,
        // fnj = 20 and y = 18 the next j is 47.5.
        j = j - (fnj - y) * j / (2 * fnj);
    }
    return 0;
}

} // namespace

// Alpha is ignored and only the Y row of the product is used. White gives 116 * 1 - 16 = 100.
double lstarFromArgb(Argb argb)
{
    const Vec3 linear = {linearized(int((argb >> 16) & 255)), linearized(int((argb >> 8) & 255)),
                         linearized(int(argb & 255))};
    const double y = matrixMultiply(linear, kSrgbToXyz)[1];
    return 116.0 * labF(y / 100.0) - 16.0;
}

Argb solveHctToArgb(double hue, double chroma, double tone)
{
    // Without chroma, hue has no effect, and at the ends of the tone scale only black or white
    // remains. Tones outside 0 to 100 also end here, and the clamp in delinearized makes them
    // black or white.
    if (chroma < 0.0001 || tone < 0.0001 || tone > 99.9999)
        return argbFromLstar(tone);
    hue = sanitizeDegrees(hue);
    const double hueRadians = hue / 180 * kPi;
    const double y = yFromLstar(tone);
    const Argb exact = findResultByJ(hueRadians, chroma, y);
    if (exact != 0)
        return exact;
    // Hue and tone are kept and chroma gives way, down to what sRGB can show.
    return argbFromLinrgb(bisectToLimit(y, hueRadians));
}

Hct::Hct(Argb argb)
    : m_argb(argb)
{
    const HueChroma cam = cam16FromArgb(argb);
    m_hue = cam.hue;
    m_chroma = cam.chroma;
    m_tone = lstarFromArgb(argb);
}

// The fields may differ from the arguments: chroma can come back lower, and 8-bit rounding shifts
// all three slightly.
Hct Hct::from(double hue, double chroma, double tone)
{
    return Hct(solveHctToArgb(hue, chroma, tone));
}

Hct Hct::fromArgb(Argb argb) { return Hct(argb); }

} // namespace zarvelo::ui::theme
