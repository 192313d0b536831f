// The start-up sequence of the conversion library, run once while the main
// dialog initialises: load, initialise, take the first converter handle.
#include "app/ReelportDlg.h"
#include "ui/Services.h"

void CMR_ReelportDlg::InitConverterLibrary() {
    if (LoadConverterLibrary(m_converter) != kLibraryLoaded) {
        AfxMessageBox("加载动态库Transcoda.dll失败", MB_OK, 0);
        return;
    }
    if (m_converter.RV_AVICreatorInit() != 0) {
        // The library may still issue handles, so go on.
        AfxMessageBox("Transcoda.dll初始化错误", MB_OK, 0);
    }
    const int32_t handle = m_converter.RV_AVICreatorCreate();
    if (handle < 0) {
        AfxMessageBox("error happend", MB_OK, 0);
        return;
    }
    m_converterHandles.push_back(handle);
}
