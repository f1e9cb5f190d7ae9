// The live graph's cost per reading: one sample appended and drawn (offscreen), at 1000, 10000
// and 20000 samples held, beside a whole replot of the same plot (what a reading costs when the
// axes change) and the same replot with Qwt's own curve drawing, for comparison.
// Run by hand:   build/<dir>/bin/bench_graph [samples]

#include "BenchSupport.h"

#include "Interface/GraphWidget.h"
#include "Interface/LinenCurve.h"
#include "Interface/LinenPlot.h"

#include <qwt_painter.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPen>
#include <QTest>
#include <QTextStream>

#include <cmath>
#include <functional>
#include <vector>

namespace {

constexpr int Iterations = 300;
const QSize PlotSize(1280, 620);
const QPen CurvePen(QBrush(Qt::red), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);

// A reading of a slowly swinging pressure with some noise, one a second.
double reading(int i)
{
    // Swings 60 around 250 over about 1885 readings (a period of 2π·300), with two small fast
    // terms as noise, so values stay within about 186.5 to 313.5.
    return 250.0 + 60.0 * std::sin(i / 300.0) + 3.0 * std::sin(i * 1.7) + 0.5 * std::cos(i * 0.37);
}

struct Figures
{
    double median;
    double p95;
    double max;
};

// Times each step together with the events it posts, so a queued replot's paint counts toward its
// step; steps are numbered from first on, so the readings continue after those already held. The
// list is sorted, so the median, the 95th percentile and the maximum are read by position.
Figures time(const std::function<void(int)> &step, int first)
{
    std::vector<double> ms;
    for (int i = 0; i < Iterations; ++i) {
        QElapsedTimer timer;
        timer.start();
        step(first + i);
        // The paint of the replot happens here.
        QCoreApplication::processEvents();
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    // With 300 times the 95th percentile is ms[285], the 286th smallest; the maximum is the last
    // after sorting.
    return Figures{Bench::median(ms), ms[size_t(ms.size() * 95 / 100)], ms.back()};
}

QString text(const Figures &f)
{
    return QStringLiteral("median %1 ms, 95% %2 ms, max %3 ms")
        .arg(f.median, 0, 'f', 2)
        .arg(f.p95, 0, 'f', 2)
        .arg(f.max, 0, 'f', 2);
}

struct LiveFigures
{
    Figures reading;
    Figures replot;
};

// Fills the live graph with samples readings, then times 300 more appended one at a time, and then
// 300 whole replots of the same plot.
LiveFigures linenPlot(int samples)
{
    GraphWidget graph;
    LinenPlot *plot = graph.plot();
    plot->addCurve(QStringLiteral("Pэтал"), CurvePen);
    plot->removeLegend();
    plot->setAxisTitle(QwtPlot::yLeft, QStringLiteral("Давление, кПа"));
    graph.resize(PlotSize.width(), PlotSize.height() + 60);
    graph.show();
    // Painting needs an exposed window, even on the offscreen platform; without it the timings
    // would measure no drawing.
    if (!QTest::qWaitForWindowExposed(&graph))
        qWarning("the graph was not shown");
    const auto add = [plot](int i) {
        // x advances 1000 per reading, one a second in milliseconds.
        plot->appendSampleAt(1000.0 * i);
        plot->fillCurveTail(0, reading(i));
        plot->updateSamples();
    };
    for (int i = 0; i < samples; ++i)
        add(i);
    // Lets the paints queued while filling finish before timing starts, so they don't count
    // against the first timed reading.
    QCoreApplication::processEvents();
    const Figures reading = time(add, samples);
    // The step ignores its index: each iteration only replots what is already held.
    const Figures replot = time([plot](int) { plot->replot(); }, 0);
    return LiveFigures{reading, replot};
}

// The same samples drawn by Qwt's own curve, in a plot set up as the live graph's.
Figures qwtCurve(int samples)
{
    QwtPlot plot;
    // With auto replot off, only the explicit replot in add draws, once per reading.
    plot.setAutoReplot(false);
    auto *canvas = new QwtPlotCanvas();
    canvas->setFrameStyle(QFrame::NoFrame);
    plot.setCanvas(canvas);
    (new QwtPlotGrid())->attach(&plot);
    auto *curve = new QwtPlotCurve();
    curve->setPen(CurvePen);
    curve->attach(&plot);
    plot.resize(PlotSize);
    plot.show();
    if (!QTest::qWaitForWindowExposed(&plot))
        qWarning("the plot was not shown");
    QVector<double> x, y;
    const auto add = [&](int i) {
        // Drops the oldest sample once samples are held, so the plot keeps a fixed count while the
        // timed readings are appended.
        if (x.size() >= samples) {
            x.removeFirst();
            y.removeFirst();
        }
        x.append(1000.0 * i);
        y.append(reading(i));
        curve->setSamples(x, y);
        plot.replot();
    };
    for (int i = 0; i < samples; ++i)
        add(i);
    QCoreApplication::processEvents();
    return time(add, samples);
}

}

int main(int argc, char *argv[])
{
    // Uses the offscreen platform unless the environment already names one, so the benchmark runs
    // without a display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QList<int> sizes = {1000, 10000, 20000};
    // A size given on the command line replaces the three defaults; text that is not a number
    // gives 0.
    if (argc > 1)
        sizes = {QString::fromLocal8Bit(argv[1]).toInt()};

    QTextStream cout(stdout);
    cout << "One reading appended and redrawn, " << Iterations << " readings at each size, plot "
         << PlotSize.width() << " x " << PlotSize.height() << ", platform " << QGuiApplication::platformName()
         << "\nlive graph: LinenCurve (NaN gaps; the samples of a pixel column reduced to first, lowest, highest and "
            "last; stroked in pieces cut in the middle of long segments), "
            "Qwt's ClipPolygons on, canvas backing store, no antialiasing\n";
    for (int samples : sizes) {
        const LiveFigures live = linenPlot(samples);
        cout << samples << " samples: live graph, one reading " << text(live.reading) << Qt::endl;
        cout << samples << " samples: live graph, whole replot " << text(live.replot) << Qt::endl;
        // Reports Qwt's polyline splitting as it stands, since it changes how Qwt's own curve is
        // drawn.
        cout << samples << " samples: Qwt's own curve drawing (polyline splitting "
             << (QwtPainter::polylineSplitting() ? "on" : "off") << ") " << text(qwtCurve(samples)) << Qt::endl;
    }
    // The peak over the whole run, all sizes and both plots together.
    cout << "peak memory " << QString::number(Bench::peakMiB(), 'f', 1) << " MiB" << Qt::endl;
    return 0;
}
