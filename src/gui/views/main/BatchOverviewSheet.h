#pragma once

#include "BatchOverviewView.h"

#include <QDialog>

// The queue's measured files as dots in a sheet of their own; a click closes it and asks for
// that file's sheet.
class BatchOverviewSheet : public QDialog {
    Q_OBJECT

public:
    BatchOverviewSheet(const QList<BatchOverviewView::Entry>& entries, double target, QWidget* parent = nullptr);

Q_SIGNALS:
    void detailsRequested(const QUuid& id);
};
