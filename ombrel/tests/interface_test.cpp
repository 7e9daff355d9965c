// The library's interface as its client reaches it: every member the client calls by name
// is declared and accessible in its class. A using-declaration names each member, all of
// its overloads at once; a member missing or made private stops this file compiling.
#include <gtest/gtest.h>

#include "ombrel/atext.h"
#include "ombrel/base.h"
#include "ombrel/clip.h"
#include "ombrel/containers.h"
#include "ombrel/curves.h"
#include "ombrel/dc.h"
#include "ombrel/defaults.h"
#include "ombrel/device.h"
#include "ombrel/dim.h"
#include "ombrel/display.h"
#include "ombrel/entgrp.h"
#include "ombrel/entities.h"
#include "ombrel/env.h"
#include "ombrel/file.h"
#include "ombrel/filter.h"
#include "ombrel/geometry.h"
#include "ombrel/image.h"
#include "ombrel/leader.h"
#include "ombrel/object.h"
#include "ombrel/oldv.h"
#include "ombrel/pointer.h"
#include "ombrel/rasterdc.h"
#include "ombrel/records.h"
#include "ombrel/region.h"
#include "ombrel/subents.h"
#include "ombrel/text.h"
#include "ombrel/textgeom.h"
#include "ombrel/transform.h"
#include "ombrel/types.h"
#include "ombrel/vecarith.h"

namespace ombrel {
namespace {

// Each probe inherits publicly, by the struct default, and re-declares the members in its own
// public part. That needs the base's complete definition, so a forward declaration in a header
// would not do, and marking a probed class final would stop the build. No probe is ever
// constructed here, so a base may be abstract or have no default constructor. Protected members
// pass as well as public ones, because access is checked from inside a derived class.
struct ProbeCDC : CDC {
  using CDC::GetTextExtent;
};
// A leading underscore makes a separate member: _ckDrawFillCircle and ckDrawFillCircle are two
// checks, and one cannot stand in for the other. The conversions rest on the origin and scales
// given to kInit. After kInit(0, 100, 10, -10) the line type tests expect the millimetre point (9,
// 5) at device x = 0 + 10 * 9 = 90 and y = 100 - 10 * 5 = 50.
struct ProbeCKDC : CKDC {
  using CKDC::_ckDrawBox;
  using CKDC::_ckDrawBoxBkg;
  using CKDC::_ckDrawFillCircle;
  using CKDC::_ckGetClipBox;
  using CKDC::_ckSelectDrawPen;
  using CKDC::ckDeleteBitmapOffDevice;
  using CKDC::ckDrawArc;
  using CKDC::ckDrawCircle;
  using CKDC::ckDrawEarc;
  using CKDC::ckDrawFillCircle;
  using CKDC::ckDrawLine;
  using CKDC::ckDrawOval;
  using CKDC::ckDrawPolyline;
  using CKDC::ckDrawPolylineNew;
  using CKDC::ckGetDCType;
  using CKDC::ckGetPenWidth;
  using CKDC::ckIsNeedBoundClip;
  using CKDC::ckIsNeedTextClip;
  using CKDC::ckSelectDrawPen;
  using CKDC::ckSetBoundClip;
  using CKDC::ckSetTextClip;
  using CKDC::kDCtoMM;
  using CKDC::kDrawLabel;
  using CKDC::kDrawText;
  using CKDC::kGetDdaArc;
  using CKDC::kGetDdaCirc;
  using CKDC::kGetDdaEarc;
  using CKDC::kGetDdaOval;
  using CKDC::kGetLabelReg2D;
  using CKDC::kGetTextVolume;
  using CKDC::kInit;
  using CKDC::kMMtoDC;
  using CKDC::kMMtoIDC;
  using CKDC::kXDCtoMM;
  using CKDC::kYDCtoMM;
  using CKDC::s_ckGetRegKDC;
  using CKDC::sm_ckLType;
  using CKDC::sm_ckUI;
  using CKDC::sm_pcKDC;
  using CKDC::sm_pcRegKDC;
};
// kGetVtMin returns the corner with the smallest x and y. The leader tests read (4, 5) from the
// region of the single point (4, 5), whose xmax is 4 too, so a region without width or height is a
// valid result.
struct ProbeCKDReg2D : CKDReg2D {
  using CKDReg2D::kGetPolyReg2D;
  using CKDReg2D::kGetVtMin;
  using CKDReg2D::kIsInSide;
  using CKDReg2D::kPreReg;
};
// The line type tests reach kSetDCLType and kGetDCLType through CKDC::sm_ckLType, which is static,
// so a scale set there holds for every CKDC. kGetDCLType returns the number of pattern elements
// and hands back the cycle length and the elements as fractions of it. Type 1 at 10 units per
// millimetre has a cycle of 30 and fractions 1/3, -1/3, 1/3; the last dash joins the next cycle's
// first, giving dashes of 20 and gaps of 10.
struct ProbeCKLType : CKLType {
  using CKLType::kGetDCLType;
  using CKLType::kInit;
  using CKLType::kSetDCLType;
  using CKLType::sm_LTRtables;
  using CKLType::sm_LTtables;
};
// If ckRotate is overloaded, one private overload is enough to fail this line, even when the
// others are public.
struct ProbeCKMxSubPoly : CKMxSubPoly {
  using CKMxSubPoly::ckRotate;
};
struct ProbeCKMxSubTerm : CKMxSubTerm {
  using CKMxSubTerm::_ckCreate;
  using CKMxSubTerm::ckRotate;
};
// The leader tests use this class as the common base: they hold the result of ckDup in a
// unique_ptr<CKObjMix> and call ckGetPaFeatureVts through a CKObjMix pointer. Deleting a derived
// object that way requires a virtual destructor here, which this probe does not check.
struct ProbeCKObjMix : CKObjMix {
  using CKObjMix::_ckMirrorY;
  using CKObjMix::ckGetClipSeg;
  using CKObjMix::ckGetSegDir;
  using CKObjMix::ckGetTraceSeg;
  using CKObjMix::ckTrans;
  using CKObjMix::ckTransRM;
  using CKObjMix::ckTransSM;
  using CKObjMix::ckTransSR;
  using CKObjMix::kIsClipTextEntity;
};
struct ProbeCKTlmnAr : CKTlmnAr {
  using CKTlmnAr::ckIncEx;
  using CKTlmnAr::ckIncSort;
};
struct ProbeCKTrans : CKTrans {
  using CKTrans::ckIsThereMove;
  using CKTrans::ckIsTransNon;
  using CKTrans::ckMaskMove;
};
struct ProbeCKUIntArray : CKUIntArray {
  using CKUIntArray::MakeArrayMinMax;
};
// Data members and functions are named in the same way, so a change to the type, constness or
// value of a data member goes unnoticed here and has to be caught where it is used.
struct ProbeCKUi : CKUi {
  using CKUi::kInit;
  using CKUi::sm_bFixPenColor;
  using CKUi::sm_iBlackWhite;
  using CKUi::sm_rgbBkg;
  using CKUi::sm_rgbs;
  using CKUi::sm_rgbsFix;
};
struct ProbeCKVt2Ds : CKVt2Ds {
  using CKVt2Ds::ckExInc;
};
struct ProbeCMxArc : CMxArc {
  using CMxArc::ckDraw;
  using CMxArc::ckGetReg2D;
  using CMxArc::ckGetSegMiddleVt;
};
struct ProbeCMxBaln : CMxBaln {
  using CMxBaln::ckLoadDef;
};
// The names are sorted, which says nothing about the order of calls: ckPopDef stands before
// ckPushDef, and ckPopEnv before ckPushEnv, by spelling alone.
struct ProbeCMxBase : CMxBase {
  using CMxBase::_ckGetTextVolume;
  using CMxBase::ckCalReg2D_AText;
  using CMxBase::ckGetPrintAngle;
  using CMxBase::ckGetPrintBaseType;
  using CMxBase::ckGetPrintScale;
  using CMxBase::ckGetTextVolume;
  using CMxBase::ckIsNeedUpdateEnt;
  using CMxBase::ckPopDef;
  using CMxBase::ckPopEnv;
  using CMxBase::ckPushDef;
  using CMxBase::ckPushEnv;
  using CMxBase::ckScaleFont;
  using CMxBase::ckUpdateEntBegin;
  using CMxBase::ckUpdateEntEnd;
  using CMxBase::ckWrite;
  using CMxBase::ckWrite_MixEnv;
  using CMxBase::ckWriteBitmapSect;
  using CMxBase::ckWriteCnvLogFile;
  using CMxBase::ckWriteEntitySect;
  using CMxBase::ckWriteHeadSect;
  using CMxBase::ckWriteOldV;
};
struct ProbeCMxCirc : CMxCirc {
  using CMxCirc::ckDraw;
  using CMxCirc::ckGetSegMiddleVt;
};
// Lookup starts in the named class and goes on to its bases only if the name is not found there. A
// probe therefore still compiles when a class drops its own ckWrite but inherits an accessible
// one, although calls then reach different code.
struct ProbeCMxDef : CMxDef {
  using CMxDef::ckGet_CMxDef;
  using CMxDef::ckGetDefColorC;
  using CMxDef::ckGetDefDim;
  using CMxDef::ckGetDefDimTx;
  using CMxDef::ckIsDefDimDir;
  using CMxDef::ckSeekOldV;
  using CMxDef::ckWrite;
};
// Whether a member is static is not checked. If an s_ck function lost its static, this probe would
// still compile, while a call written without an object would not.
struct ProbeCMxDim : CMxDim {
  using CMxDim::_ckCalDimLnRunTextRefOffset;
  using CMxDim::_ckCalDimLnSideLen;
  using CMxDim::_ckCalDimLnStdTextRefOffset;
  using CMxDim::_ckCalDimLnTextDirV;
  using CMxDim::_ckCalDimrStdTextRefOffset;
  using CMxDim::_ckChxEntPntDimbdr;
  using CMxDim::_ckMakeDimrText;
  using CMxDim::_ckMirrorDimFontLfFree;
  using CMxDim::_ckMirrorDimFontLfText;
  using CMxDim::ckCalDimLnSideDir;
  using CMxDim::ckCalDimLnTextRefOffset;
  using CMxDim::ckCalDimLnVts;
  using CMxDim::ckCalDimnValueStr;
  using CMxDim::ckCalDimTextAngle;
  using CMxDim::ckCalDimTextBox;
  using CMxDim::ckChxEntPnt;
  using CMxDim::ckDecDimLay;
  using CMxDim::ckDraw;
  using CMxDim::ckDrawFig;
  using CMxDim::ckDrawTermMark;
  using CMxDim::ckExpandReg2D_TermMark;
  using CMxDim::ckGetCMxDimExAttr;
  using CMxDim::ckGetDimnLlin;
  using CMxDim::ckGetDimTextVol;
  using CMxDim::ckInvalidTmp;
  using CMxDim::ckIsDrawStr;
  using CMxDim::ckLoadDefAttr;
  using CMxDim::ckLoadDefText;
  using CMxDim::ckOnEnvTextOffsetChx;
  using CMxDim::ckParamChxEntPnt;
  using CMxDim::ckPutCMxDimExAttr;
  using CMxDim::ckSetTextDir;
  using CMxDim::ckUpdateEnt;
  using CMxDim::s_ckCalDimnLlinOffset;
  using CMxDim::s_ckCalLlinParlVt;
  using CMxDim::s_ckCalRefOffset_LlinFree;
  using CMxDim::s_ckGetDimnAutoValue;
  using CMxDim::s_ckGetDimVtIts;
  using CMxDim::s_ckGetTextDirVts;
};
struct ProbeCMxDimAttr : CMxDimAttr {
  using CMxDimAttr::ckGetDimKind;
  using CMxDimAttr::kmIsRunDim;
};
struct ProbeCMxDimExAttr : CMxDimExAttr {
  using CMxDimExAttr::ckDefOnOpeInc;
  using CMxDimExAttr::ckLoadDef;
};
struct ProbeCMxDima : CMxDima {
  using CMxDima::_ckCalDimaStdTextRefOffset;
  using CMxDima::ckGetReg2D;
};
struct ProbeCMxDimb : CMxDimb {
  using CMxDimb::ckCalcDrawFig;
  using CMxDimb::ckCalReg2DckDC;
};
// The spelling ckGetDimentionVt is part of the interface. The probes of CMxDimd, CMxDiml, CMxDimo,
// CMxDimr and CMxDims repeat it, so a rename has to be made in the classes, these probes and the
// callers together.
struct ProbeCMxDimd : CMxDimd {
  using CMxDimd::ckCalcDrawFig;
  using CMxDimd::ckCalReg2DckDC;
  using CMxDimd::ckGetDimentionVt;
  using CMxDimd::ckGetDimTermVt;
  using CMxDimd::ckGetDrawExVts;
  using CMxDimd::ckGetFeatureVts;
  using CMxDimd::ckRotate;
};
struct ProbeCMxDiml : CMxDiml {
  using CMxDiml::ckCalcDrawFig;
  using CMxDiml::ckCalRefOffset_LlinFree;
  using CMxDiml::ckCalRefOffset_LlinParl;
  using CMxDiml::ckCalReg2DckDC;
  using CMxDiml::ckDecDimLay;
  using CMxDiml::ckDup;
  using CMxDiml::ckGetDimentionVt;
};
struct ProbeCMxDimo : CMxDimo {
  using CMxDimo::_ckMovDimoSftH;
  using CMxDimo::ckCalDimoTextPoint;
  using CMxDimo::ckCalDimoVts;
  using CMxDimo::ckGetDimentionVt;
  using CMxDimo::s_ckCalDimoExtend;
};
struct ProbeCMxDimr : CMxDimr {
  using CMxDimr::ckGetDimentionVt;
  using CMxDimr::ckGetDimTermVt;
};
struct ProbeCMxDims : CMxDims {
  using CMxDims::_ckRePutCMxDimAttr;
  using CMxDims::ckDecDimLay;
  using CMxDims::ckGetDimentionVt;
};
struct ProbeCMxEarc : CMxEarc {
  using CMxEarc::ckDraw;
  using CMxEarc::ckGetReg2D;
  using CMxEarc::ckGetSegMiddleVt;
};
// A using-declaration overrides nothing and adds no code. A virtual function named here keeps the
// base's implementation, and a pure one merely leaves the probe abstract.
struct ProbeCMxEnt : CMxEnt {
  using CMxEnt::_ckDup_CMxEnt;
  using CMxEnt::_ckDupPropParam;
  using CMxEnt::ckCreate;
  using CMxEnt::ckDrawAttr;
  using CMxEnt::ckDrawAttrA;
  using CMxEnt::ckEmptyProp;
  using CMxEnt::ckGetPropCn;
  using CMxEnt::ckIsCLine;
  using CMxEnt::ckVGetClipTextBox;
  using CMxEnt::s_ckIsTangentable;
};
struct ProbeCMxEntGrp : CMxEntGrp {
  using CMxEntGrp::_ckOnIncMxEntWithFont;
  using CMxEntGrp::ckClipStack;
  using CMxEntGrp::ckDrawLayerEnts;
  using CMxEntGrp::ckDrawToDIB;
  using CMxEntGrp::ckDrawToDIBOldV;
  using CMxEntGrp::ckIncMxSubGrp;
  using CMxEntGrp::ckModifyBakV4Font;
  using CMxEntGrp::ckModifyMixFont;
  using CMxEntGrp::ckModifyV4Font;
  using CMxEntGrp::ckReSetLayerStatus;
  using CMxEntGrp::ckWrite;
  using CMxEntGrp::ckWriteMix;
  using CMxEntGrp::ckWriteMixEnts;
  using CMxEntGrp::ckWriteOldV;
};
struct ProbeCMxEnv : CMxEnv {
  using CMxEnv::ckGetPScale;
  using CMxEnv::ckWrite;
  using CMxEnv::kGetEnvAntDosCv;
  using CMxEnv::kGetEnvDimMode_ordd;
  using CMxEnv::kGetEnvDimMode_srun;
  using CMxEnv::kGetEnvDimMode_sstd;
  using CMxEnv::kGetEnvDispPenWd;
  using CMxEnv::kGetEnvPlotPenWd;
  using CMxEnv::kGetEnvTextMode;
  using CMxEnv::kGetUnitAngle;
  using CMxEnv::kGetUnitLenth;
  using CMxEnv::kIsEnvPlotPenSw;
  using CMxEnv::sm_dPScale;
  using CMxEnv::sm_pszPScales;
};
struct ProbeCMxFileAtt : CMxFileAtt {
  using CMxFileAtt::ckWrite;
};
// ckGetFontID and cxGetFontID differ by one letter and are separate members; neither line is a
// misprint of the other to be merged away.
struct ProbeCMxFont : CMxFont {
  using CMxFont::ckGetFontID;
  using CMxFont::ckGetFontName;
  using CMxFont::ckIsStrokeFont;
  using CMxFont::ckReadV4File;
  using CMxFont::ckWrite;
  using CMxFont::cxGetFontID;
  using CMxFont::sm_cnStroke;
};
struct ProbeCMxGrpCn : CMxGrpCn {
  using CMxGrpCn::kInc;
};
struct ProbeCMxHead : CMxHead {
  using CMxHead::_ckBeginSaveSel;
  using CMxHead::_ckEndSaveSel;
  using CMxHead::ckWrite_GridRef;
  using CMxHead::ckWrite_Param;
  using CMxHead::s_ckRevisionNumToStr;
  using CMxHead::s_pszRevisons;
};
// A declaration in a class hides the same name in its bases. If CMxHole declared a private
// ckRotate, this probe would fail even if a base offered a public one.
struct ProbeCMxHole : CMxHole {
  using CMxHole::ckDraw;
  using CMxHole::ckGetDrawExVts;
  using CMxHole::ckGetFeatureVts;
  using CMxHole::ckGetPaFeatureVts;
  using CMxHole::ckIsDrawAttr1;
  using CMxHole::ckIsDrawAttr2;
  using CMxHole::ckLoadDef;
  using CMxHole::ckLoadDefAttr;
  using CMxHole::ckRotate;
  using CMxHole::ckSaveDef;
  using CMxHole::ckSaveDefAttr;
  using CMxHole::czGetAlignXVts;
  using CMxHole::czGetAlignYVts;
};
struct ProbeCMxLine : CMxLine {
  using CMxLine::ckDraw;
  using CMxLine::ckGetSegMiddleVt;
};
struct ProbeCMxMarker : CMxMarker {
  using CMxMarker::ckIsDrawFig;
  using CMxMarker::ckIsDrawStr;
};
struct ProbeCMxOval : CMxOval {
  using CMxOval::_ckGetAnyVt;
  using CMxOval::ckDraw;
  using CMxOval::ckGetSegMiddleVt;
};
struct ProbeCMxPicInfo : CMxPicInfo {
  using CMxPicInfo::ckGetAllLayerDispFlag;
  using CMxPicInfo::ckWrite;
  using CMxPicInfo::ckWriteGroups;
  using CMxPicInfo::ckWriteLayers;
  using CMxPicInfo::ckWriteWindow;
};
struct ProbeCMxPoint : CMxPoint {
  using CMxPoint::ckDraw;
  using CMxPoint::ckGetReg2D;
};
struct ProbeCMxProp : CMxProp {
  using CMxProp::ckAddItem;
  using CMxProp::ckDup;
  using CMxProp::ckWriteH;
};
struct ProbeCMxRef : CMxRef {
  using CMxRef::ckGetReg2D;
  using CMxRef::ckWrite;
};
struct ProbeCMxSpline : CMxSpline {
  using CMxSpline::_ckCalDda;
  using CMxSpline::_ckCalDdaSeg;
  using CMxSpline::ckCalDda;
  using CMxSpline::ckCalReg2D;
  using CMxSpline::ckDraw;
  using CMxSpline::ckDup;
  using CMxSpline::ckGetDrawExVts;
  using CMxSpline::ckGetFeatureVts;
  using CMxSpline::ckGetPaFeatureVts;
  using CMxSpline::ckInvalidDda;
  using CMxSpline::czGetAlignXVts;
};
struct ProbeCMxSubEnt : CMxSubEnt {
  using CMxSubEnt::ckCreate;
};
// The leader tests show how a group is read back: m_nCount gives the number of objects and
// ckGetObj(i) counts from 0. For the text "AB", a line break and "C", the figure holds 1 leader +
// 2 underlines + 1 mark = 4, the mark at index 3. Building the figure again leaves 4, not 8, since
// a new group replaces the old.
struct ProbeCMxSubGrp : CMxSubGrp {
  using CMxSubGrp::_ckIsInSide;
  using CMxSubGrp::_ckIsInSideV4;
  using CMxSubGrp::ckCalReg2D;
  using CMxSubGrp::ckDraw;
  using CMxSubGrp::ckSetSizeEx;
  using CMxSubGrp::ckStackArc;
  using CMxSubGrp::ckStackCircle;
  using CMxSubGrp::ckStackLine;
  using CMxSubGrp::ckStackPolyline;
  using CMxSubGrp::ckStackTermMark;
};
struct ProbeCMxSubLine : CMxSubLine {
  using CMxSubLine::ckCreateCMxEnt;
};
struct ProbeCMxTI : CMxTI {
  using CMxTI::ckWrite;
};
struct ProbeCzvImage : CzvImage {
  using CzvImage::_IsMonoImage;
  using CzvImage::_Load;
};
// Naming a static data member does not use it, so no definition is needed for this to compile and
// link. A member declared but not defined shows up only in code that reads it.
struct Probe_CKMVar : _CKMVar {
  using _CKMVar::sm_cos10;
  using _CKMVar::sm_dLenTolr;
  using _CKMVar::sm_dMAX;
  using _CKMVar::sm_dMIN;
  using _CKMVar::sm_sin10;
  using _CKMVar::sm_sin45;
  using _CKMVar::sm_sinT;
  using _CKMVar::sm_zeroDREG2D;
};
struct Probe_CKMxPoly : _CKMxPoly {
  using _CKMxPoly::ckCalReg2D;
  using _CKMxPoly::ckDraw;
};
struct Probe_CKMxTerm : _CKMxTerm {
  using _CKMxTerm::ckCalReg2D;
  using _CKMxTerm::ckDraw;
};
struct Probe_CKdyTbl : _CKdyTbl {
  using _CKdyTbl::s_ckSort;
  using _CKdyTbl::s_ckSortGetCrossIndex01;
};
struct Probe_CKyTbl : _CKyTbl {
  using _CKyTbl::s_ckSetCrossVt;
  using _CKyTbl::s_ckSetReg;
  using _CKyTbl::s_ckSetTerm;
};
// The list follows what the client calls, not what the class offers. ckOffset is listed here and
// for _CMxCirc and _CMxLine but not for _CMxEarc or _CMxOval, and that says nothing about whether
// those two have it.
struct Probe_CMxArc : _CMxArc {
  using _CMxArc::_ckGetSegEnt;
  using _CMxArc::_ckGetSegMiddleVt;
  using _CMxArc::ckCalReg2D;
  using _CMxArc::ckDraw;
  using _CMxArc::ckGetDda;
  using _CMxArc::ckGetDT;
  using _CMxArc::ckGetSegReg2D;
  using _CMxArc::ckGetTermVt;
  using _CMxArc::ckIsClone;
  using _CMxArc::ckOffset;
};
struct Probe_CMxCirc : _CMxCirc {
  using _CMxCirc::_ckGetSegEnt;
  using _CMxCirc::ckCalReg2D;
  using _CMxCirc::ckDraw;
  using _CMxCirc::ckGetDda;
  using _CMxCirc::ckGetDT;
  using _CMxCirc::ckGetSegReg2D;
  using _CMxCirc::ckGetT;
  using _CMxCirc::ckIsClone;
  using _CMxCirc::ckOffset;
};
struct Probe_CMxEarc : _CMxEarc {
  using _CMxEarc::_ckGetSegEnt;
  using _CMxEarc::_ckGetSegMiddleVt;
  using _CMxEarc::_ckMirror;
  using _CMxEarc::ckCalReg2D;
  using _CMxEarc::ckDraw;
  using _CMxEarc::ckGetDda;
  using _CMxEarc::ckGetDT;
  using _CMxEarc::ckGetPaFeatureVts;
  using _CMxEarc::ckGetSegReg2D;
  using _CMxEarc::ckGetT;
  using _CMxEarc::ckIsClone;
  using _CMxEarc::ckRotate;
};
// When the client starts to call another member, add its name once: repeating a using-declaration
// in the same class is an error.
struct Probe_CMxEntAttr : _CMxEntAttr {
  using _CMxEntAttr::_ckLoadDefPointerAttr;
  using _CMxEntAttr::_ckSaveDefPointerAttr;
  using _CMxEntAttr::ckIsClone;
  using _CMxEntAttr::ckIsDashLType;
  using _CMxEntAttr::ckLoadDefAttr;
  using _CMxEntAttr::ckMaskAND_EntAttr;
  using _CMxEntAttr::ckSaveDefAttr;
  using _CMxEntAttr::ckSet_EntAttr;
};
struct Probe_CMxFont : _CMxFont {
  using _CMxFont::_ckMirror;
  using _CMxFont::ckLocalizeFont;
  using _CMxFont::ckMirrorDimFont;
  using _CMxFont::ckRotateDimFont;
  using _CMxFont::ckRotateFont;
  using _CMxFont::ckScaleFont;
  using _CMxFont::ckSetFontDirOnLn;
};
struct Probe_CMxLine : _CMxLine {
  using _CMxLine::_ckGetSegEnt;
  using _CMxLine::ckCalReg2D;
  using _CMxLine::ckDraw;
  using _CMxLine::ckGetDda;
  using _CMxLine::ckGetDT;
  using _CMxLine::ckGetSegReg2D;
  using _CMxLine::ckGetT;
  using _CMxLine::ckGetTermVt;
  using _CMxLine::ckIsClone;
  using _CMxLine::ckOffset;
  using _CMxLine::czGetAlignXVts;
};
// The name before the colons must be a base of the probe, so a block copied for another class
// needs its qualifiers changed too. Probe_CMxOval and ProbeCMxOval differ by the underscore alone
// and check different classes.
struct Probe_CMxOval : _CMxOval {
  using _CMxOval::_ckGetSegEnt;
  using _CMxOval::_ckGetSegMiddleVt;
  using _CMxOval::_ckMirror;
  using _CMxOval::ckCalReg2D;
  using _CMxOval::ckDraw;
  using _CMxOval::ckGetDda;
  using _CMxOval::ckGetDT;
  using _CMxOval::ckGetFeatureVts;
  using _CMxOval::ckGetSegReg2D;
  using _CMxOval::ckGetT;
  using _CMxOval::ckIsClone;
  using _CMxOval::ckIsInSide;
  using _CMxOval::ckRotate;
  using _CMxOval::ckScale;
};
// Parameters and return types are not compared. A changed signature passes here as long as the
// name stays, and is noticed only where the function is called.
struct Probe_CMxStr : _CMxStr {
  using _CMxStr::ckChkString;
  using _CMxStr::ckDup_CMxStr;
  using _CMxStr::s_ckClearCntlCode;
};

// The check is the declarations above: this test exists so that the file is part of the
// test program and is compiled with it.
TEST(OmbrelInterface, TheMembersTheClientCallsAreDeclaredUnderTheirNames) { SUCCEED(); }

}  // namespace
}  // namespace ombrel
