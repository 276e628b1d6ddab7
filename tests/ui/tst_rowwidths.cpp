#include "ui/row_widths.h"

#include <QTest>

#include <algorithm>
#include <optional>
#include <random>
#include <vector>

using vessa::ui::RowWidths;

class TestRowWidths : public QObject {
    Q_OBJECT
private slots:
    // Against the plain way: a width or none for every row, rows taken out and put in as a change does, and the
    // widest the largest of them. Many rows share a width, so that counts go up and down through zero.
    void widestIsTheWidestRowMeasured() {
        std::mt19937 random(3);
        const auto draw = [&random](int below) {
            return static_cast<std::size_t>(std::uniform_int_distribution<int>(0, below - 1)(random));
        };
        RowWidths widths;
        std::vector<std::optional<int>> reference(50);
        widths.reset(reference.size());
        for (int step = 0; step < 20000; ++step) {
            const std::size_t row = draw(static_cast<int>(reference.size()));
            if (draw(3) > 0) {
                const int width = static_cast<int>(draw(12)) * 10;
                widths.measured(row, width);
                reference[row] = width;
            } else {
                const std::size_t removed = std::min(draw(4), reference.size() - 1 - row);
                const std::size_t inserted = draw(reference.size() > 80 ? 3 : 5);
                const auto first = reference.begin() + static_cast<std::ptrdiff_t>(row);
                reference.erase(first, first + static_cast<std::ptrdiff_t>(removed + 1));
                reference.insert(reference.begin() + static_cast<std::ptrdiff_t>(row), inserted + 1, std::nullopt);
                widths.replaced(row, removed, inserted);
            }
            const auto widest = std::max_element(reference.begin(), reference.end());
            QCOMPARE(widths.widest(), widest->value_or(0));
            if (step % 5000 == 0) {
                reference.assign(reference.size(), std::nullopt);
                widths.reset(reference.size());
                QCOMPARE(widths.widest(), 0);
            }
        }
    }
};

QTEST_MAIN(TestRowWidths)
#include "tst_rowwidths.moc"
