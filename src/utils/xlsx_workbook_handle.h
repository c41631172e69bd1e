#pragma once
// Owns a libxlsxwriter workbook until it is closed. A workbook abandoned on an
// error path is freed without being written, so no half-made file is left and
// nothing leaks; close() writes it and hands the writer's answer back.
#include <utility>
#include <xlsxwriter.h>

class XlsxWorkbookHandle
{
public:
    explicit XlsxWorkbookHandle(lxw_workbook *wb) : m_wb(wb) {}
    ~XlsxWorkbookHandle()
    {
        if (m_wb)
            lxw_workbook_free(m_wb);
    }
    XlsxWorkbookHandle(const XlsxWorkbookHandle &) = delete;
    XlsxWorkbookHandle &operator=(const XlsxWorkbookHandle &) = delete;

    lxw_workbook *get() const { return m_wb; }
    explicit operator bool() const { return m_wb != nullptr; }
    // Writes the file and releases the workbook (the writer frees it either way).
    lxw_error close() { return m_wb ? workbook_close(std::exchange(m_wb, nullptr)) : LXW_NO_ERROR; }

private:
    lxw_workbook *m_wb;
};
