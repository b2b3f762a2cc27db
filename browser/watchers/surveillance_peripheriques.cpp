/*
 * Turns device, mount and network events into signals for the window. USB and mount events meet in
 * changementUsb, which restarts a single timer whose end emits rafraichirArbre. If the viewer is
 * shown when an event comes, only a flag is raised, and VisionneuseFermee replays it. Network
 * changes are passed on at once.
 */
#include "browser/watchers/surveillance_peripheriques.h"

#include "app/utilitaires.h"
#include "platform/network_state.h"
#include "platform/usb_watch.h"

namespace vistarel::browser {

TSurveillancePeripheriques::TSurveillancePeripheriques(platform::UsbWatch *usb,
                                                       platform::TConnectiviteReseaux *reseau,
                                                       std::shared_ptr<THorloge> horloge,
                                                       std::function<bool()> visionneuseAffichee,
                                                       QObject *parent)
    : QObject(parent), horloge_(std::move(horloge)),
      visionneuseAffichee_(std::move(visionneuseAffichee)) {
    if (usb) {
        connect(usb, &platform::UsbWatch::usbArrival, this,
                &TSurveillancePeripheriques::changementUsb);
        connect(usb, &platform::UsbWatch::usbRemove, this,
                &TSurveillancePeripheriques::changementUsb);
        connect(usb, &platform::UsbWatch::mountsChanged, this,
                &TSurveillancePeripheriques::changementUsb);
    }
    if (reseau)
        connect(reseau, &platform::TConnectiviteReseaux::EtatReseauChange, this,
                [this](bool connecte, bool internet, const QString &infos) {
                    // Set before the signal, so that a receiver reading it finds the new state.
                    PCConnecteInternet = internet;
                    emit etatReseau(connecte, internet, infos);
                });
}

void TSurveillancePeripheriques::changementUsb() {
    if (visionneuseAffichee_ && visionneuseAffichee_()) {
        enAttenteVisionneuse_ = true;
        return;
    }
    // A device brings several events (the device, then its mount): one refresh after the last.
    if (minuterie_ != 0)
        horloge_->Annuler(minuterie_);
    // Events at 0, 300 and 700 ms give one refresh, at 1700 ms.
    minuterie_ = horloge_->Planifier(DelaiRafraichissementArbreMs, this, [this] {
        minuterie_ = 0;
        emit rafraichirArbre();
    });
}

void TSurveillancePeripheriques::VisionneuseFermee() {
    if (!enAttenteVisionneuse_)
        return;
    // Lowered first, because changementUsb raises it again if the viewer still counts as shown.
    enAttenteVisionneuse_ = false;
    changementUsb();
}

} // namespace vistarel::browser
