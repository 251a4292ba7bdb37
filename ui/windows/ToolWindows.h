#pragma once

#include <QString>

class EqualizerManager;
class QWidget;
class WindowImplBase;

// The installer's tools behind the advanced menu. Each opener runs its window modally over
// parent with the tuning controller (its live profile and device link) and returns the modal
// result.
int OpenNoiseThresholdWnd(QWidget* parent, EqualizerManager& eq);
int OpenPowerOffDelayWnd(QWidget* parent, EqualizerManager& eq);
int OpenKtvWnd(QWidget* parent, EqualizerManager& eq);
// The mixer of the live source; *open names the window while it runs (null again afterwards),
// so that a disconnect can close it.
int OpenMixerWnd(QWidget* parent, EqualizerManager& eq, WindowImplBase** open);
// The calibration: 1 when a result was applied on the processor, which then holds settings the
// tool has not read yet (the opener reads them again).
int OpenAutoCalWnd(QWidget* parent, EqualizerManager& eq);
