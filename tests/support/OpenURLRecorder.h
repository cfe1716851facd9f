#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

// Stands in for the desktop opening a URL: pass it to
// QDesktopServices::setUrlHandler(scheme, &recorder, "open").
class OpenURLRecorder : public QObject {
    Q_OBJECT

public:
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }
};
