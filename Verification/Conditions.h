#pragma once

#include <QDate>
#include <QList>

#include <functional>

class ParametrDouble;
class ParametrEditableEnum;
class ParametrEnum;
class ParametrString;
class VrDevice;

// What the operator states about a verification besides its points, and the gauges under test.
class Conditions
{
public:
    Conditions();
    ~Conditions();

    Conditions(const Conditions &) = delete;
    Conditions &operator=(const Conditions &) = delete;

    static Conditions *instance;

    void reset();

    // "Дата" follows the clock until the operator types a date, which is then kept as typed
    // for the rest of the session (conf.ini keeps no date: the next start follows the clock).
    // Refreshes the date from the clock unless one was typed.
    void refreshDate();
    // The operator's date; an empty text gives the date back to the clock.
    void setTypedDate(const QString &text);
    bool isDateTyped() const { return m_dateTyped; }
    // Today's date; tests move it.
    static std::function<QDate()> today;
    // Derives the three zone values from the accuracy class text; clips or clears an
    // unusable text in place.
    void parseAccuracyClass();

    ParametrString *prTemperature;
    ParametrString *prHumidity;
    ParametrString *prPressure;
    ParametrString *prConditionsVrName;
    ParametrEnum *prReadConditions;
    ParametrEditableEnum *prConditionsVrClassTpye;
    ParametrString *prDate;
    ParametrString *prConditionsOwner;
    ParametrEnum *prVrDeviceCount;
    ParametrDouble *prVrCoeff;
    ParametrDouble *prIndicatorStep;

    QList<VrDevice *> vrDevices;

    // The class for the first quarter, the middle half and the last quarter of the span.
    double zone1 = 0.0;
    double zone2 = 0.0;
    double zone3 = 0.0;

private:
    bool m_dateTyped = false;
};
