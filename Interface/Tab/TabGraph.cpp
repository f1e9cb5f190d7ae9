/*
 * Drives the continuous measurement and shows it. setMeasuring and the button start or stop
 * Measure and the timer; each tick asks Measure for a reading, and MainHandler's dataMeasured
 * calls updateData, which appends a sample, shows the reading or its status text and passes its
 * value to curve 0. The curve's values are kept in m_plotUnits; when TAIR's display units differ,
 * at a reading or an etalon units change, the held samples are converted through kPa and the axis
 * is retitled. The button is enabled only while connected and start allowed.
 */
#include "Interface/Tab/TabGraph.h"

#include "Devices/Measure.h"
#include "Devices/TAIR.h"
#include "Interface/GraphWidget.h"
#include "Interface/LinenPlot.h"
#include "Interface/MeasureDisplay.h"
#include "Parameters/MainHandler.h"
#include "Parameters/ParametrEnum.h"
#include "Parameters/ParametrInt.h"
#include "Parameters/Settings.h"
#include "Parameters/Units.h"
#include "Widgets/HButton.h"
#include "Widgets/Icons.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QPen>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

// Set at the end of the constructor and cleared by the destructor only while it still points at
// that page.
TabGraph *TabGraph::instance = nullptr;

TabGraph::TabGraph(QWidget *parent) : Tab(parent)
{
    m_graphWidget = new GraphWidget(this);
    m_plot = m_graphWidget->plot();

    // The only curve, index 0 in fillCurveTail and convertValues below.
    m_plot->addCurve(tr("Pэтал"), QPen(QBrush(Qt::red), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    m_plot->removeLegend();

    m_controlPanel = new QWidget(this);
    m_controlPanel->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Maximum);
    m_panelGrid = new QGridLayout(m_controlPanel);
    m_measureButton = new HButton(m_controlPanel);
    m_measureButton->setFixedSize(100, 40);
    m_measureButton->setIconSize(QSize(20, 20));
    m_panelGrid->addWidget(m_measureButton, 0, 0);
    auto *filler = new QWidget(m_controlPanel);
    filler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    filler->setMinimumWidth(100);
    m_panelGrid->addWidget(filler, 0, 1);
    m_display = new MeasureDisplay(this);
    m_panelGrid->addWidget(m_display, 0, 2);

    m_timer = new QTimer(this);
    m_timer->setInterval(MeasureIntervalMs);

    // Needs m_display to exist already: the stopped state clears its text.
    setStartButtonState(false);

    grid()->setSpacing(5);
    grid()->setContentsMargins(0, 0, 0, 0);
    grid()->addWidget(m_controlPanel, 0, 0);
    grid()->addWidget(m_graphWidget, 1, 0);

    m_startAllowed = true;
    m_connected = false;
    instance = this;
    // Taken before any conversion, so that the first followDisplayUnits finds nothing to convert.
    m_plotUnits = displayUnits();

    onEtalonUnitsChanged();

    // Connections are made only to the singletons that exist at this point; one created later is
    // never heard.
    if (MainHandler::instance) {
        connect(MainHandler::instance, SIGNAL(fontChanged()), this, SLOT(onFontChanged()));
        connect(MainHandler::instance, SIGNAL(dataMeasured()), this, SLOT(updateData()));
    }
    connect(m_measureButton, SIGNAL(clicked(bool)), this, SLOT(onButtonPressed()));
    if (Measure::instance)
        connect(Measure::instance, SIGNAL(etalonUnitsChanged()), this, SLOT(onEtalonUnitsChanged()));
    connect(m_timer, SIGNAL(timeout()), this, SLOT(onMeasureTime()));

    // Runs after the button has its caption, since the width is computed from it.
    onFontChanged();
}

TabGraph::~TabGraph()
{
    if (instance == this)
        instance = nullptr;
}

void TabGraph::setMeasuring(int state)
{
    if (!Measure::instance)
        return;
    if (state == 1) {
        Measure::instance->setMeasuring(true);
        m_plot->clear();
        setStartButtonState(true);
        m_timer->start();
    } else if (state == 0) {
        Measure::instance->setMeasuring(false);
        setStartButtonState(false);
        m_timer->stop();
    }
}

void TabGraph::onButtonPressed()
{
    // Without a Measure instance this passes 1, and setMeasuring returns at once.
    setMeasuring(Measure::instance && Measure::instance->isMeasuring() ? 0 : 1);
}

void TabGraph::onMeasureTime()
{
    if (Measure::instance)
        Measure::instance->requestMeasurement();
}

void TabGraph::updateData()
{
    // A reading that arrives while the plot is being reset is dropped.
    if (!m_mutex.tryLock())
        return;
    const Measure *measure = Measure::instance;
    if (!measure || !measure->isMeasuring()) {
        m_mutex.unlock();
        return;
    }
    // Status and value of one and the same reading.
    const Measure::Reading reading = measure->reading();
    followDisplayUnits();
    m_plot->appendSample();
    double value = std::numeric_limits<double>::quiet_NaN();
    // A non-zero status shows its text and leaves value NaN; only a zero status with a finite
    // number is converted and shown.
    if (reading.status != 0) {
        m_display->setMeasuredText(Measure::statusText(reading.status));
    } else if (!std::isfinite(reading.value)) {
        // A good status with no number in it is a failed reading all the same.
        m_display->setMeasuredText(tr("Ошибка значения"));
    } else {
        const int units = m_plotUnits;
        // Two decimals when there is no Settings instance.
        const int decimals = Settings::instance ? Settings::instance->decimals()->value() : 2;
        // followDisplayUnits ran above, so m_plotUnits already equals TAIR's units and the new
        // sample matches the converted ones.
        value = fromKPa(units, reading.value);
        m_display->setMeasuredText(QStringLiteral("  ") + formatNumber(value, decimals) + QLatin1Char(' ')
                                   + measure->unitsText());
    }
    m_plot->fillCurveTail(0, value);
    m_plot->updateSamples();
    m_mutex.unlock();
}

int TabGraph::displayUnits()
{
    return TAIR::instance ? TAIR::instance->prUnits->value() : int(UnitKPa);
}

void TabGraph::onEtalonUnitsChanged()
{
    QMutexLocker lock(&m_mutex);
    followDisplayUnits();
    updateDisplayUnits();
}

void TabGraph::followDisplayUnits()
{
    // The samples held stay, in the new units; only "Очистить график" and a start clear them.
    const int from = m_plotUnits;
    const int to = displayUnits();
    // Equal units leave the curve and the axis title untouched.
    if (from == to)
        return;
    m_plotUnits = to;
    updateDisplayUnits();
    // Each value goes to kPa in the old units and back out in the new, so every pair of units
    // needs only the two conversions of each unit.
    m_plot->convertValues(0, [from, to](double value) { return fromKPa(to, toKPa(value, from)); });
}

void TabGraph::updateDisplayUnits()
{
    const QString units = Measure::instance ? Measure::instance->unitsText() : QString();
    m_plot->setAxisTitle(QwtPlot::yLeft, tr("Давление, ") + units);
    m_plot->setAutoScale(2);
}

void TabGraph::setConnectedState(bool connected)
{
    // Any change of the connection, to connected or not, stops a running measurement and clears
    // its plot.
    if (Measure::instance && Measure::instance->isMeasuring()) {
        m_timer->stop();
        Measure::instance->setMeasuring(false);
        setStartButtonState(false);
        m_plot->clear();
    }
    // m_connected is stored after the button is set, from the argument itself.
    m_measureButton->setEnabled(connected && m_startAllowed);
    m_connected = connected;
}

void TabGraph::setStartAllowed(bool allowed)
{
    m_startAllowed = allowed;
    m_measureButton->setEnabled(allowed && m_connected);
}

void TabGraph::setStartButtonState(bool measuring)
{
    if (measuring) {
        m_measureButton->setText(tr("СТОП"));
        m_measureButton->setIcon(iconOf(Icons::Stop));
    } else {
        m_measureButton->setText(tr("СТАРТ"));
        m_measureButton->setIcon(iconOf(Icons::Start));
        m_display->setMeasuredText(QString());
    }
}

int TabGraph::measureButtonHeight(int lineHeight)
{
    // For a line height of 30 this gives 66, raised to the minimum 70; for 40 it gives 88.
    return std::max(70, int(2.2 * lineHeight));
}

void TabGraph::onFontChanged()
{
    m_measureButton->setFixedHeight(measureButtonHeight(QFontMetrics(font()).height()));
    // 100 pixels, or what the wider of its two captions needs at a large font, so that the
    // button keeps its width when it turns from one into the other.
    const QFontMetrics metrics(m_measureButton->font());
    const int shown = metrics.horizontalAdvance(m_measureButton->text());
    const int widest = std::max(metrics.horizontalAdvance(tr("СТАРТ")), metrics.horizontalAdvance(tr("СТОП")));
    // The hint minus the current caption's width plus the widest caption's: a hint of 130 with
    // "СТОП" at 40 and "СТАРТ" at 55 gives 145, above the 100 minimum.
    m_measureButton->setFixedWidth(std::max(100, m_measureButton->sizeHint().width() - shown + widest));
}

void TabGraph::showEvent(QShowEvent *)
{
    // Take back what the other pages borrowed while they were shown.
    if (grid()->indexOf(m_graphWidget) < 0)
        grid()->addWidget(m_graphWidget, 1, 0);
    // Re-added at the same grid cells the constructor used, so the page looks as it did before
    // they were borrowed.
    if (m_panelGrid->indexOf(m_display) < 0)
        m_panelGrid->addWidget(m_display, 0, 2);
}
