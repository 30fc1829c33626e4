#pragma once
// Picture files for the Windows tests: pixels written as a PNG through WIC.
#include <windows.h>
#include <wincodec.h>

#include <string>

#include "base/WinOwners.h"

// `pixels` holds `height` rows of `stride` bytes in the WIC pixel format
// `format` (24bppBGR, or 32bppBGRA to keep transparency). False when any
// step fails, or when the encoder would not take that format unchanged.
inline bool WritePngFile(const std::wstring& path, int width, int height, const GUID& format, const void* pixels,
                         UINT stride) {
  ComInit com;
  ComPtr<IWICImagingFactory> factory;
  ComPtr<IWICStream> stream;
  ComPtr<IWICBitmapEncoder> encoder;
  ComPtr<IWICBitmapFrameEncode> frame;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory1, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              factory.PutVoid())) ||
      FAILED(factory->CreateStream(stream.Put())) ||
      FAILED(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE)) ||
      FAILED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.Put())) ||
      FAILED(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache)) ||
      FAILED(encoder->CreateNewFrame(frame.Put(), nullptr)) || FAILED(frame->Initialize(nullptr)) ||
      FAILED(frame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height))))
    return false;
  WICPixelFormatGUID chosen = format;
  if (FAILED(frame->SetPixelFormat(&chosen)) || chosen != format) return false;
  return SUCCEEDED(frame->WritePixels(static_cast<UINT>(height), stride, stride * static_cast<UINT>(height),
                                      static_cast<BYTE*>(const_cast<void*>(pixels)))) &&
         SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
}
