// The one application object, constructed during static initialisation.
#include "app/ReelportApp.h"

CMR_ReelportApp theApp;
