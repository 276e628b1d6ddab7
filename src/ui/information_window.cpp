#include "information_window.h"

#include "ui_information_window.h"

#include "core/text_file.h"
#include "ui/accessibility.h"
#include "ui/error_box.h"

namespace vessa::ui {

InformationWindow::InformationWindow(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::InformationWindow>()) {
    installAccessibleInterfaces();
    ui->setupUi(this);
    // Designer keeps no position for a top-level window, and sizes fonts in points where the design is in pixels.
    move(345, 182);
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(13);
    font.setBold(true);
    ui->helpText->setFont(font);
}

InformationWindow::~InformationWindow() = default;

void InformationWindow::activate() {
    guarded([this] {
        const TextList help = load_text_list(path_in_cwd("help.txt"));
        QString text;
        for (std::size_t i = 0; i < help.lines.size(); ++i) {
            if (i > 0) {
                text += u'\n';
            }
            text += QString::fromStdString(help.lines[i]);
        }
        ui->helpText->setPlainText(text);
    });
}

} // namespace vessa::ui
