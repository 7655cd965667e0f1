/*
 * Keeps the console's picture of the wireless network in step with the engine's device table. A
 * stored or freed entry marks the table changed and arms a single-shot timer; a stored entry also
 * adds a force and quality sample to the signal history. When the timer fires, refresh walks every
 * table slot, drops expired entries, links or unlinks the positions a fresh board serves, tells
 * the view which slots to hide or draw, and hands the listed indices to the device list model
 * before arming again. Nothing is scheduled while the session is disconnected.
 */
#include "wireless/wireless_network.h"

#include "wireless/view_colours.h"

#include <algorithm>

namespace qln {

WirelessNetwork::WirelessNetwork(Session& session, SessionModels& models, QObject* parent)
    : QObject(parent), session_(session), models_(models), engine_(session)
{
    // Single shot because arm works out each next due time and restarts the timer for it.
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &WirelessNetwork::refresh);
    // Shared by the stored and freed signals: the flag makes arm ask for a refresh within
    // kRefreshMs.
    const auto tableChanged = [this] {
        changed_ = true;
        arm();
    };
    connect(&engine_, &MxrEngine::deviceStored, this, [this, tableChanged](int index) {
        const MxrDevice& d = engine_.devices()[index];
        // The sample is taken when the entry is stored, so the history gets one point per reading,
        // not one per refresh.
        history_.add(d.macText, session_.now(), d.force(), d.quality());
        Q_EMIT signalSampled(d.macText);
        tableChanged();
    });
    connect(&engine_, &MxrEngine::deviceFreed, this, tableChanged);
    // A connect re-arms for pending changes and expiries; a disconnect lets arm stop the timer.
    connect(&session_, &Session::connectedChanged, this, [this](bool) { arm(); });
    // An outage is a blank in every device's signal history.
    connect(&session_, &Session::liveChanged, this, [this](bool live) {
        if (!live)
            history_.markGap();
    });
}

WirelessNetwork::~WirelessNetwork() = default;

void WirelessNetwork::install()
{
    session_.setWirelessEngine(&engine_);
}

const PositionLink& WirelessNetwork::positionLink(int position) const
{
    // A position out of range gets a default link with deviceIndex -1, so callers need no range
    // check.
    static const PositionLink none;
    if (position < 0 || position >= PositionTable::kPositions)
        return none;
    return links_[static_cast<std::size_t>(position)];
}

void WirelessNetwork::arm()
{
    // While disconnected nothing runs; a later connectedChanged calls arm again.
    if (!session_.connected()) {
        timer_.stop();
        return;
    }
    const Ms now = session_.now();
    // -1 means nothing due yet. With changed_ set and one entry expiring in 50 ms, ms ends as
    // min(200, 51) = 51.
    long long ms = changed_ ? kRefreshMs : -1;
    const DeviceTable& t = engine_.devices();
    for (int i = 0; i < DeviceTable::kDevices; ++i) {
        if (!t[i].occupied())
            continue;
        // One millisecond past the expiry, so the timer falls after, not on, the expiry instant.
        const long long until = static_cast<long long>(msUntil(now, t[i].expiresAt)) + 1;
        ms = ms < 0 ? until : std::min(ms, until);
    }
    if (ms < 0) {
        timer_.stop();
        return;
    }
    // A running timer is only ever brought forward, never pushed back; the interval is capped at
    // one day to fit the int that start takes.
    if (!timer_.isActive() || timer_.remainingTime() > ms)
        timer_.start(static_cast<int>(std::min<long long>(ms, 24 * 3600 * 1000)));
}

void WirelessNetwork::link(int position, int index, const MxrDevice& d)
{
    PositionLink l;
    l.deviceIndex = index;
    l.mac = d.macText;
    // The hint reads as "IP: " address "  Versão:" version, shown on the position's diagnostics
    // panel.
    l.hint = QStringLiteral("IP: ") + addressText(d.address) + QStringLiteral("  Versão:") + d.versionText;
    l.detectorVersion = d.detectorVersion;
    if (d.detectorVersion != 0)
        l.detectorHint = QStringLiteral("Versão do Detector: ") + versionText(d.detectorVersion);
    // The positions model holds the table index and MAC too, so the configuration follows the
    // link.
    models_.positions.config(position).deviceIndex = static_cast<std::uint8_t>(index);
    models_.positions.setMac(position, d.macText);
    links_[static_cast<std::size_t>(position)] = l;
    Q_EMIT positionLinkChanged(position);
}

void WirelessNetwork::unlink(int position)
{
    links_[static_cast<std::size_t>(position)] = PositionLink{};
    // 0xFF in the positions model marks a position with no board; the MAC field keeps only its
    // bare prefix.
    models_.positions.config(position).deviceIndex = 0xFF;
    models_.positions.setMac(position, QStringLiteral("Mac: "));
    Q_EMIT positionLinkChanged(position);
}

void WirelessNetwork::refresh()
{
    if (!session_.connected())
        return;
    // Cleared first, so a table change signalled during this refresh schedules another one.
    changed_ = false;
    const Ms now = session_.now();
    DeviceTable& t = engine_.devices();
    std::vector<int> listed;
    // listed keeps table order for the list model; rewrite marks the entries whose rows hold a new
    // reading.
    std::vector<bool> rewrite(DeviceTable::kDevices, false);
    for (int i = 0; i < DeviceTable::kDevices; ++i) {
        MxrDevice& d = t[i];
        const auto hide = [this](std::uint16_t& address) {
            if (address != 0)
                Q_EMIT slotHidden(address);
            address = 0;
        };
        // A freed slot hides its last drawn addresses once and zeroes them, so later refreshes
        // emit nothing for it; clearing previousAddress when it equals address keeps the same slot
        // from being hidden twice.
        if (!d.occupied()) {
            if (d.previousAddress == d.address)
                d.previousAddress = 0;
            hide(d.address);
            hide(d.previousAddress);
            d.fresh = false;
            continue;
        }
        // The entry was not stored again before expiresAt: it is cleared and its positions lose
        // their board.
        if (msAfter(now, d.expiresAt)) {
            // Not heard of again: the device leaves the view, the list and
            // the panels of its positions.
            d.kind = 0;
            d.fresh = false;
            // When both addresses are the same, only one slotHidden is emitted.
            if (d.previousAddress != d.address)
                hide(d.previousAddress);
            hide(d.address);
            d.previousAddress = 0;
            for (int p = 0; p < PositionTable::kPositions; ++p) {
                if (links_[static_cast<std::size_t>(p)].deviceIndex == i)
                    unlink(p);
            }
            Q_EMIT deviceDropped(i, d.macText);
            continue;
        }
        listed.push_back(i);
        // fresh marks a new reading since the last refresh: each position wirelessPositions names
        // is linked to this index, and any other position still pointing at it is unlinked.
        if (d.fresh) {
            rewrite[static_cast<std::size_t>(i)] = true;
            const std::vector<int> served = wirelessPositions(d);
            for (int p = 0; p < PositionTable::kPositions; ++p) {
                const bool serves = std::find(served.begin(), served.end(), p) != served.end();
                if (serves)
                    link(p, i, d);
                else if (links_[static_cast<std::size_t>(p)].deviceIndex == i)
                    unlink(p);
            }
        }
        // A changed address hides the old slot and marks the entry fresh so it is drawn at the new
        // one; this comes after the linking step, so a move alone redraws without relinking.
        if (d.address != d.previousAddress) {
            if (d.previousAddress != 0)
                Q_EMIT slotHidden(d.previousAddress);
            d.previousAddress = d.address;
            d.fresh = true; // drawn at its new place
        }
        if (d.fresh) {
            Q_EMIT deviceDrawn(i);
            d.fresh = false;
        }
    }
    // The list model is updated after the whole table pass; refreshed follows, and arm picks the
    // next expiry.
    list_.update(t, listed, rewrite);
    Q_EMIT refreshed();
    arm();
}

int WirelessNetwork::lockFrom(std::uint16_t target, int mode)
{
    // The mode is set before the pushes and the pending flag after them, so the engine sees a
    // complete batch.
    engine_.setMoveMode(mode);
    int pushed = 0;
    for (int row = 0; row < list_.rowCount(); ++row) {
        const std::uint16_t a = list_.deviceAt(row).address;
        // A target with a zero low byte takes every listed address sharing its high byte: target
        // 0x0300 takes 0x0300, 0x0301 and 0x0305, while target 0x0305 takes only 0x0305. The
        // server, at 0, takes every address 0x00xx.
        const bool take = (target & 0xFF) == 0 ? (a >> 8) == (target >> 8) : a == target;
        if (take) {
            engine_.pushMove(a);
            ++pushed;
        }
    }
    engine_.setMovePending();
    return pushed;
}

} // namespace qln
