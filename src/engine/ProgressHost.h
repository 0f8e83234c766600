#pragma once

#include "engine/ProgressCore.h"
#include "engine/RunHost.h"

// A run host whose progress half is a ProgressCore: the host says which one, the core keeps the protocol.
class ProgressHost : public RunHost {
public:
    virtual ProgressCore& progress() = 0;
    const ProgressCore& progress() const { return const_cast<ProgressHost*>(this)->progress(); }

    void ShowProgress(const QString& caption, int clip) override { progress().show(caption, clip); }
    void UpdateProgress(int position, const QString& line, const QString& detail) override {
        progress().update(position, line, detail);
    }
    void HideProgress() override { progress().hide(); }
    bool CancelRequested() const override { return progress().cancelRequested(); }
    void ClearCancelRequested() override { progress().clearCancelRequested(); }
    bool ProgressWindowExists() const override { return progress().exists(); }
};
