#include "ui/windows/LoadingWnd.h"
