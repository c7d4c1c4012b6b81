#pragma once

#include <string>
#include <vector>

#include "settings/collect_settings.h"

// The names a run writes its packages under. At its start a run takes
// each of its packages' names at once: an empty file where the package
// will be and its picture folder, both made exclusively, so no other run
// and no later file of the seller's can take the same name while the run
// lives. A package is then written only over its own placeholder.
namespace quorvane {

// A placeholder kept open and locked while its run lives: a run told to
// replace the package at a path passes over one held so, as over any name
// another run reserved.
class ReservationHold {
public:
    ReservationHold() = default;
    explicit ReservationHold(int fd) : fd_(fd) {}
    ReservationHold(ReservationHold&& other) noexcept;
    ReservationHold& operator=(ReservationHold&& other) noexcept;
    ~ReservationHold();

private:
    int fd_ = -1;
};

struct ReservedPackages {
    std::vector<OutputPath> packages;    // in list order; empty when `error` says why
    std::vector<ReservationHold> holds;  // one for each package
    std::string error;                   // GBK: the name that could not be made, and why
};

// Reserves `count` packages named after `output`: the path itself for one,
// otherwise "-1", "-2", ... in order; every name taken by a file or a
// folder (another run's reservation among them) is passed over. With
// `replace_output` a lone package takes the path itself even when a
// package stands there, which its writing then replaces.
ReservedPackages reserve_packages(const OutputPath& output, int count, bool replace_output);

// Holds again the placeholder of a package a run reserved before it was
// cut short; an empty hold when it is gone or another run holds it.
ReservationHold hold_reservation(const OutputPath& package);

// Gives back a reserved package that was not written: its placeholder
// while it is still empty, and its picture folder while nothing is in it.
void release_package(const OutputPath& package);

}  // namespace quorvane
