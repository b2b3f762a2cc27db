// The spin edit of the camera's time offset: whole hours by its arrows as before, and any
// offset in whole minutes typed as "5:30" (or "5,5"), from -14 to +14 hours. Its value is in
// minutes.
#pragma once

#include <QSpinBox>

#include <optional>

class TSpinDecalage : public QSpinBox {
    Q_OBJECT
public:
    explicit TSpinDecalage(QWidget *parent = nullptr);

    // "2", "-3", "5:30", "-9:45": the form shown and stored in the settings.
    static QString Texte(int minutes);
    // That form, or hours with a decimal part ("5,5", "5.75"); nothing for anything else or
    // an offset that is not a whole number of minutes within +-14 hours.
    static std::optional<int> Minutes(const QString &texte);

protected:
    QString textFromValue(int value) const override;
    int valueFromText(const QString &text) const override;
    QValidator::State validate(QString &input, int &pos) const override;
};
