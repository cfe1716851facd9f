#pragma once

#include "model/LicenseInfo.h"

#include <QDialog>
#include <QList>
#include <QUuid>

#include <optional>

class QVBoxLayout;

// The licences sheet: one card per component; at most one licence text open.
class LicensesView : public QDialog {
    Q_OBJECT

public:
    // Texts are read from `resourceFolder` each time one is opened.
    LicensesView(const QList<LicenseInfo>& entries, const QString& resourceFolder, QWidget* parent = nullptr);
    ~LicensesView() override;

    const std::optional<QUuid>& expandedID() const { return m_expandedID; }

private:
    struct Card;

    void toggle(const QUuid& id);
    void refreshCards();

    QList<LicenseInfo> m_entries;
    QString m_resourceFolder;
    std::optional<QUuid> m_expandedID;
    QList<Card> m_cards;
};
