#include "stdio.h"
#endoption
 
//{	Exportált sprite indexek
#pragma rem START_GFX_DEFINES		// NE VÁLTOZTASD!

#define SPR_IND_BALL	0
#define SPR_IND_BAT	1
#define SPR_IND_PAL	2
#define SPR_IND_MASK	3

#pragma rem END_GFX_DEFINES
//}

main()
{
}
//{	A grafikus munkaasztalból importált adatok.
#pragma rem START_GFX_DATA

#asm   /* A grafikus munkaasztalból importált adatok. NE VÁLTOZTASD MEG! */

	qGraphicsBaseAddr:
	GfxBaseAddr		dw	SpriteCount-GfxBaseAddr,SceneCount-GfxBaseAddr,AnimCount-GfxBaseAddr

	;{   Sprite-ok adatai (Automatikusan beemelve!)
	SpriteCount		db 4
	SpriteIndexArray:
				dw	0,6,20,24

	SpriteDataBuffer	ds	4,0
	DecompressBuffer	ds	8,0

	SpriteBaseAddr:
	qball:
				db	2			; A sprite szélessége byte-okban
				db	2			; A sprite magassága
				db	6,10,49,61
	qbat:
				db	4			; A sprite szélessége byte-okban
				db	2			; A sprite magassága
				db	1		; A sprite tipusa. Alsó 0-3 bit a tényleges tipus, 4-5 bit a tömörítés tipusa
				db	0 		; A tömörítés jelző byte-ja
				dw	8		; A tényleges - kitömörített - adatblokk hossza
				db	3,3,3,3,3,3,3,6
	qpal:
				db	2			; A sprite szélessége byte-okban
				db	2			; A sprite magassága
				db	27,228
	qmask:
				db	2			; A sprite szélessége byte-okban
				db	2			; A sprite magassága
				db	0,83,136,136,0,172,17,17

	;}
	;{   A Scene-ek adatai (Automatikusan beemelve!)
	SceneCount		db 2
	SceneIndexArray:
				dw	0,36
	SceneBaseAddr:
				db	2,4		; video mód, scene sorok száma
				dw	40,30	; a scene szélessége, magassága
				db	1	; A paletta / háttér szín
 				db	8,0,0,2,6,128,1,0,255,255,10,0,122,0,7,5,2,3,4,2,2,4,170,85,8,2,0,10,12				
				db	1,1		; video mód, scene sorok száma
				dw	64,20	; a scene szélessége, magassága
				db	0,4,17,65	; A paletta / háttér szín
 				db	8,3,3,2,2				

	;}
	;{   A Animok adatai (Automatikusan beemelve!)
	AnimCount		db 1
	AnimIndexArray:
				dw	0
	AnimBaseAddr:
				db	3,128		; Anim kocka szám. Anim flag. 7. bit: loop
				db	0,0,0,0,64,3,2,254,3,253,128,0,253,4				

	;}
#endasm

#pragma rem END_GFX_DATA
//}
