// What the main window does with the watchers: a USB arrival or removal, or a change of the
// mount table, asks for a folder-tree refresh one second later (one refresh for a burst of
// events); while the viewer is shown the refresh waits until it closes. The network state
// is passed on and kept in PCConnecteInternet for the thumbnails' GPS buttons.
#pragma once

#include "browser/main_window/horloge.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace vistarel::platform {
class UsbWatch;
class TConnectiviteReseaux;
} // namespace vistarel::platform

namespace vistarel::browser {

inline constexpr qint64 DelaiRafraichissementArbreMs = 1000;

class TSurveillancePeripheriques : public QObject {
    Q_OBJECT
public:
    TSurveillancePeripheriques(platform::UsbWatch *usb, platform::TConnectiviteReseaux *reseau,
                               std::shared_ptr<THorloge> horloge,
                               std::function<bool()> visionneuseAffichee,
                               QObject *parent = nullptr);

    // The viewer closed: a refresh that waited for it is armed now.
    void VisionneuseFermee();

signals:
    void rafraichirArbre();
    void etatReseau(bool connecteReseau, bool connecteInternet, const QString &infos);

private:
    void changementUsb();

    std::shared_ptr<THorloge> horloge_;
    std::function<bool()> visionneuseAffichee_;
    int minuterie_ = 0;
    bool enAttenteVisionneuse_ = false;
};

} // namespace vistarel::browser
