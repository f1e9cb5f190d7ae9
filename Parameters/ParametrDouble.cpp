/*
 * A floating-point parameter: a bound given as the -99 sentinel becomes the largest finite double
 * on its side. Its text shows up to six significant digits with a decimal comma, and "-" for a
 * value that is not finite.
 */
#include "Parameters/ParametrDouble.h"

#include <cmath>
#include <limits>

namespace {
constexpr double Unbounded = -99.0;
}

ParametrDouble::ParametrDouble(const QString &title, double min, double max, uint8_t flags)
    : HAbstractParametr(title, flags),
      m_min(min == Unbounded ? -std::numeric_limits<double>::max() : min),
      m_max(max == Unbounded ? std::numeric_limits<double>::max() : max)
{
    m_type = TypeDouble;
}

QString ParametrDouble::valueText() const
{
    // Whether the committed value or the one being edited is shown is left to showsCommittedValue.
    const double shown = showsCommittedValue() ? m_value : m_editValue;
    if (!std::isfinite(shown))
        return QStringLiteral("-");
    // A typed "-0" is zero: the field shows no sign on it.
    return QString::number(shown == 0.0 ? 0.0 : shown, 'g', 6).replace(QLatin1Char('.'), QLatin1Char(','));
}

void ParametrDouble::setValue(double x)
{
    m_value = x;
    m_editValue = x;
}
