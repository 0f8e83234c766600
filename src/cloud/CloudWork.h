#pragma once

#include "cloud/S3ConnectionInfo.h"

#include <functional>
#include <optional>

class QWidget;

// Runs one piece of S3 work on a worker thread while the window stays painting: the window is disabled and
// cannot be closed meanwhile, the cursor shows the hourglass, and the call returns when the work is done. An
// error the work raises is raised again here, on the caller's thread. The work must touch no widget.
// Without disableWindow the window is only kept open (a modal progress window of its own blocks it).
void runCloudWork(QWidget* window, const std::function<void()>& work, bool disableWindow = true);

// Runs a window's S3 action and shows an error that ends it in the program's error box.
void guardCloudAction(QWidget* parent, const std::function<void()>& action);

// The settings of the data module's shared connection, connecting it first when it is not connected. When
// no client can be built (no keys stored) the user is told so and there is no value; other errors of the
// credentials file raise AppError.
std::optional<S3ConnectionInfo> sharedConnection(QWidget* parent);

// The text of a refused S3 request as the user reads it.
QString refusalText(const QString& what, const QString& statusMessage);
