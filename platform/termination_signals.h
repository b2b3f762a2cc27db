// SIGTERM, SIGINT and SIGHUP (the end of the session, or a kill) become a Qt signal on the
// main thread, so that the main window can refuse or close properly and the settings, the
// marked list and the log are written.
#pragma once

#include <QObject>

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

signals:
    void terminationRequested();

private:
    class QSocketNotifier *notifier_ = nullptr;
};
