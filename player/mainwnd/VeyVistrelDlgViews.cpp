/*
 * The main window's views block: each member forwards to the views module's
 * CViewPanes, which works on the window's view state.
 */
#include "mainwnd/VeyVistrelDlg.h"

BOOL CVeyVistrelDlg::CreateViewPanes() { return m_pViews->CreateViewPanes(); }

void CVeyVistrelDlg::DestroyViewPanes()
{
    if (m_pViews)
        m_pViews->DestroyViewPanes();
}

BOOL CVeyVistrelDlg::AdjustViewPanePos() { return m_pViews->AdjustViewPanePos(); }

void CVeyVistrelDlg::InitComboBoxes() { m_pViews->InitComboBoxes(); }

void CVeyVistrelDlg::ClearPaneFrames(int skip) { m_pViews->ClearPaneFrames(skip); }

void CVeyVistrelDlg::InvalidatePanes() { m_pViews->InvalidatePanes(); }

BOOL CVeyVistrelDlg::SetPTZCtrlStatusByPlayMode() { return m_pViews->SetPTZCtrlStatusByPlayMode(); }

BOOL CVeyVistrelDlg::SetPTZDrawCallBack() { return m_pViews->SetPTZDrawCallBack(); }

void CVeyVistrelDlg::OnMouseWheelZoom(int delta) { m_pViews->OnMouseWheelZoom(delta); }

HWND CVeyVistrelDlg::GetPanePictureWnd(int pane) const { return m_pViews ? m_pViews->PanePictureWnd(pane) : nullptr; }
