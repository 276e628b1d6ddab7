#include "information_window.h"

#include "ui_information_window.h"

#include "core/text_file.h"
#include "ui/accessibility.h"
#include "ui/error_box.h"

TForm3::TForm3(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TForm3>()) {
    vessa::ui::installAccessibleInterfaces();
    ui->setupUi(this);
    // Designer keeps no position for a top-level window, and sizes fonts in points where the design is in pixels.
    move(345, 182);
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(13);
    font.setBold(true);
    ui->Memo1->setFont(font);
}

TForm3::~TForm3() = default;

void TForm3::FormActivate() {
    vessa::ui::guarded([this] {
        const vessa::TextList help = vessa::load_text_list(vessa::path_in_cwd("help.txt"));
        QString text;
        for (std::size_t i = 0; i < help.lines.size(); ++i) {
            if (i > 0) {
                text += u'\n';
            }
            text += QString::fromStdString(help.lines[i]);
        }
        ui->Memo1->setPlainText(text);
    });
}
