// Moving the current row of the property inspector down through 200 properties by key, one
// key press and repaint per row, against a QTableWidget of the same rows doing the same in the
// same run. The counter "per_row" is the time of one row.
#include "ui/propexplbox.h"

#include "framework/property.h"

#include <QApplication>
#include <QTableWidget>
#include <QTest>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kRows = 200;

QApplication &App()
{
    static int argc = 1;
    static char name[] = "inspector_bench";
    static char *argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: the platform's devices must outlive every widget.
    static QApplication *app = new QApplication(argc, argv);
    return *app;
}

// 200 editable string properties in a plain definition list (no node to notify).
struct TBenchProperties {
    TBenchProperties()
    {
        for (int i = 0; i < kRows; ++i) {
            auto *property = new TEProperty(&list);
            property->SetName(QStringLiteral("SETTING %1").arg(i, 3, 10, QLatin1Char('0')));
            property->SetDisplayName(property->Name());
            property->SetAttributes(ZaVAttr::Editable);
            property->StoreText(QStringLiteral("value of setting %1").arg(i));
        }
    }
    TEPropertyDefs list;
};

void Report(benchmark::State &state)
{
    state.counters["per_row"] =
        benchmark::Counter(double(state.iterations()) * (kRows - 1),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void InspectorMoveDown(benchmark::State &state)
{
    App();
    TBenchProperties properties;
    TPropExplBox box;
    box.resize(420, 320);
    for (TEPropertyDef *definition : properties.list.Items())
        box.Add(static_cast<TEProperty *>(definition));
    box.show();
    QApplication::setActiveWindow(&box);
    box.setFocus();
    QApplication::processEvents();
    for (auto _ : state) {
        box.SetCurrentIndex(0);
        for (int i = 1; i < kRows; ++i) {
            QTest::keyClick(box.Editor(), Qt::Key_Down);
            QApplication::processEvents();
        }
        if (box.CurrentIndex() != kRows - 1)
            state.SkipWithError("the current row did not reach the last row");
    }
    Report(state);
}

void TableWidgetMoveDown(benchmark::State &state)
{
    App();
    QTableWidget table(kRows, 2);
    table.resize(420, 320);
    for (int i = 0; i < kRows; ++i) {
        table.setItem(
            i, 0,
            new QTableWidgetItem(QStringLiteral("SETTING %1").arg(i, 3, 10, QLatin1Char('0'))));
        table.setItem(i, 1, new QTableWidgetItem(QStringLiteral("value of setting %1").arg(i)));
    }
    table.show();
    QApplication::setActiveWindow(&table);
    table.setFocus();
    QApplication::processEvents();
    for (auto _ : state) {
        table.setCurrentCell(0, 1);
        for (int i = 1; i < kRows; ++i) {
            QTest::keyClick(&table, Qt::Key_Down);
            QApplication::processEvents();
        }
        if (table.currentRow() != kRows - 1)
            state.SkipWithError("the current row did not reach the last row");
    }
    Report(state);
}

BENCHMARK(InspectorMoveDown)->Unit(benchmark::kMillisecond);
BENCHMARK(TableWidgetMoveDown)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
