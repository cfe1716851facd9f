#include "BatchOverviewSheet.h"

#include "text/LanguageManager.h"
#include "theme/style/SVOutlinedButtonStyle.h"
#include "theme/style/SVTheme.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

BatchOverviewSheet::BatchOverviewSheet(const QList<BatchOverviewView::Entry>& entries, double target, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("batchOverviewSheet"));
    setWindowModality(Qt::WindowModal);
    setWindowTitle(LanguageManager::pick(QStringLiteral("Loudness Overview"), QStringLiteral("Обзор громкости")));
    setAttribute(Qt::WA_DeleteOnClose);
    setPalette(SVTheme::darkPalette());
    setFixedSize(640, 360);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(windowTitle(), this);
    title->setFont(SVTheme::font(13, QFont::DemiBold));
    header->addWidget(title, 1);
    auto* done = new QPushButton(LanguageManager::pick(QStringLiteral("Done"), QStringLiteral("Готово")), this);
    done->setObjectName(QStringLiteral("doneButton"));
    SVOutlinedButtonStyle::apply(done);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    header->addWidget(done);
    layout->addLayout(header);
    auto* view = new BatchOverviewView(this);
    view->setEntries(entries, target);
    layout->addWidget(view, 1);
    // One sheet at a time: the overview gives way to the file's own.
    connect(view, &BatchOverviewView::detailsRequested, this, [this](const QUuid& id) {
        close();
        Q_EMIT detailsRequested(id);
    });
}
