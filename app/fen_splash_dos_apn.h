// The splash window shown while the program starts: the product name and version, a
// loading text, a small capture of the desktop and a turning activity indicator.
#pragma once

#include <QLabel>
#include <QWidget>

class TIndicateurActivite : public QWidget {
    Q_OBJECT
public:
    explicit TIndicateurActivite(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    int etape_ = 0;
};

class TFen_SplashDosAPN : public QWidget {
    Q_OBJECT
public:
    explicit TFen_SplashDosAPN(QWidget *parent = nullptr);

    QLabel *Image1;
    QLabel *Label1;
    QLabel *Label2;
    QLabel *Image2;
    TIndicateurActivite *ActivityIndicator1;

private:
    void FormCreate();
    void CaptureBureau();
};
